#pragma once

#include "access/core/AccessPort.h"
#include "connector/Packet.h"

#include <Poco/Exception.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace tarvo::test {

/// An access port whose transmit path records what it is given, or fails on demand.
class RecordingPort : public access::AccessPort
{
public:
    using access::AccessPort::AccessPort;
    ~RecordingPort() override { stopWorkers(); }

    std::vector<std::shared_ptr<connector::Packet>> sent() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return sent_;
    }

    /// While set, sending fails with Poco::IOException "wire cut".
    std::atomic<bool> failSend{false};

protected:
    void txImpl(std::shared_ptr<connector::Packet> packet) override
    {
        if (failSend)
            throw Poco::IOException("wire cut");
        std::lock_guard<std::mutex> lock(mutex_);
        sent_.push_back(std::move(packet));
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<connector::Packet>> sent_;
};

} // namespace tarvo::test
