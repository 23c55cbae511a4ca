#pragma once

class VanticServicePort;

namespace tarvo::moduleconfig {

/// What an OperationFrame needs of the module configuration it runs an operation for: the
/// handle of its service port and the identification steps 4 and 5 of the frame. ModuleConfig
/// implements it; OperationFrame knows the configuration by this alone.
class OperationOwner
{
public:
    /// The handle of the service port every operation runs on.
    virtual int getServicePort() const = 0;
    /// Frame step 4: the module identified and validated, or with the allow-all flag accepted,
    /// an unidentified one then in state 2 where acceptsUnidentified says so.
    virtual void identify(VanticServicePort& port, bool acceptsUnidentified) = 0;
    /// Frame step 5: the OEM production version of the module just identified read afresh.
    virtual void refreshOemProductionVersion(VanticServicePort& port) = 0;

protected:
    OperationOwner() = default;
    ~OperationOwner() = default;
    OperationOwner(const OperationOwner&) = default;
    OperationOwner& operator=(const OperationOwner&) = default;
};

} // namespace tarvo::moduleconfig
