#pragma once

#include "access/core/MockPort.h"

#include <functional>

/// A mock port whose open, or whose isOpen, throws what the test hands it; otherwise a mock
/// port. Set the failures before the port is used.
class FailingMockPort : public tarvo::access::MockPort
{
public:
    using Failure = std::function<void()>;

    explicit FailingMockPort(Failure openFailure = {}, Failure isOpenFailure = {})
        : _openFailure(std::move(openFailure)), _isOpenFailure(std::move(isOpenFailure))
    {
    }

    bool isOpen() const override
    {
        if (_isOpenFailure)
            _isOpenFailure();
        return MockPort::isOpen();
    }

protected:
    void openImpl() override
    {
        if (_openFailure)
            _openFailure();
        MockPort::openImpl();
    }

private:
    const Failure _openFailure;
    const Failure _isOpenFailure;
};
