#pragma once

namespace tarvo::connector {
class QueueConnector;
}

namespace tarvo::access {

/// What the local device management needs of the port it manages the interface of: the
/// connector its management telegrams go out on and come back through, and the interface's
/// mask version as the port knows it. KnxPort implements it; LocalDeviceManager hands it to
/// the implementations (LocalDeviceManagement and its subclasses), which know their port by
/// this alone.
class LocalDeviceManagementPort
{
public:
    /// The port's packet routes: what is sent to the interface and what private receive
    /// queues (connector::ScopedQueueConnectorRxQueue) and waits see of its answers.
    virtual connector::QueueConnector& getQueueConnector() = 0;
    /// The mask version cached in the port, read from the interface (through the local device
    /// management) when there is none yet.
    virtual unsigned int getMaskVersion() = 0;

protected:
    LocalDeviceManagementPort() = default;
    ~LocalDeviceManagementPort() = default;
    LocalDeviceManagementPort(const LocalDeviceManagementPort&) = default;
    LocalDeviceManagementPort& operator=(const LocalDeviceManagementPort&) = default;
};

} // namespace tarvo::access
