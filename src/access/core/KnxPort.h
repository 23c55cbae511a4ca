#pragma once

#include "access/core/AccessPort.h"
#include "access/ldm/LocalDeviceManager.h"

#include <memory>

namespace tarvo::stack {
class KnxStack;
}

namespace tarvo::access {

/// The abstract base of every port that reaches a KNX bus through an interface: an access
/// port whose layer chain is a KnxStack and that owns the local device management of its
/// interface.
class KnxPort : public AccessPort
{
public:
    ~KnxPort() override;

    LocalDeviceManager& getLocalDeviceManager();
    const LocalDeviceManager& getLocalDeviceManager() const;
    /// The chain as a KnxStack (null if it is of another class).
    std::shared_ptr<stack::KnxStack> getKnxStack();
    std::shared_ptr<const stack::KnxStack> getKnxStack() const;

protected:
    KnxPort();
    /// With the local device management implementations to use for each protocol.
    explicit KnxPort(LocalDeviceManager::Creators creators);

private:
    LocalDeviceManager _localDeviceManager;
};

} // namespace tarvo::access
