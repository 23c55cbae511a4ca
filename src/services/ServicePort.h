#pragma once

#include <Poco/Event.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tarvo::access {
class KnxPort;
}

namespace tarvo::connector {
class Connector;
class QueueConnector;
} // namespace tarvo::connector

namespace tarvo::kernel {
class KernelManager;
class LinkLayerAdapterConnector;
} // namespace tarvo::kernel

namespace tarvo::knx::cemi {
class Frame;
}

namespace tarvo::services {

/// The services' one path to the bus. It binds a KNX port and, when there is one, a kernel
/// manager (used, never owned) that adds the transport layer and flow control, and chooses the
/// connector on which services send and receive:
///
/// - with a kernel manager: the kernel manager; requests go through sendWithFlowControl;
/// - without one, on a port whose media include RF: a link-layer adapter over the port;
/// - otherwise: the port's own layer chain.
///
/// Without a kernel manager a send waits for the interface's L_Data.con of the request (unless
/// the port confirms lazily). The port also carries the cancellation state that every service
/// sharing it observes: a cancellation ends the next send, a send's wait in the kernel, a pause
/// or a wait for a telegram with OperationCancelledException (8195), and is consumed by the
/// first that sees it.
///
/// A send or a wait that began while the port was open ends within about 100 ms once the port
/// closes (it is closed or released under the operation) with tarvo::access::PortOpenException
/// (0x1002) instead of running into its time-out, and so does a send that the port's layers
/// refuse because it closed.
///
/// Sends and waits run on the calling service's thread; cancel() may come from any thread. The
/// bindings change only while no service runs on the port.
class ServicePort
{
public:
    /// What a wait for connected data gets on top of its time-out when a kernel manager runs
    /// the transport connection (connection set-up, repetitions).
    static constexpr unsigned int ConnectedFlowAddition = 9000;
    /// How long a send without a kernel manager waits for the interface's L_Data.con.
    static constexpr unsigned int ConfirmTimeout = 100;

    /// Marks one service run on the port for its lifetime. The first run on an idle port
    /// starts without a cancellation left over from before; nested and concurrent runs keep
    /// the port's cancellation state, so a cancellation reaches all of them. An empty port
    /// pointer makes the scope do nothing.
    class RunScope
    {
    public:
        explicit RunScope(std::shared_ptr<ServicePort> port);
        ~RunScope();
        RunScope(const RunScope&) = delete;
        RunScope& operator=(const RunScope&) = delete;

    private:
        std::shared_ptr<ServicePort> _port;
    };

    ServicePort();
    explicit ServicePort(std::shared_ptr<access::KnxPort> port);
    ServicePort(kernel::KernelManager* manager, std::shared_ptr<access::KnxPort> port);
    ~ServicePort();
    ServicePort(const ServicePort&) = delete;
    ServicePort& operator=(const ServicePort&) = delete;

    // Bindings; each change chooses the link-layer adapter again.

    void setAccessPort(std::shared_ptr<access::KnxPort> port);
    void setKernelManager(kernel::KernelManager* manager);

    /// AccessPortNotSetException (8205) when no port is bound.
    access::KnxPort& getAccessPort() const;
    std::shared_ptr<access::KnxPort> getAccessPortPtr() const;
    /// KernelManagerNotSetException (8207) when none is set.
    kernel::KernelManager& getKernelManager() const;
    bool hasKernelManager() const;
    /// The kernel manager, or else the port's layer chain (8205 without a port).
    connector::QueueConnector& getActiveConnector() const;
    /// The link-layer adapter when there is one, or else getActiveConnector(): where services
    /// open their receive queues.
    connector::QueueConnector& getConnector() const;
    bool hasLinkLayerAdapterConnector() const;

    // The access port's connector semaphore.

    void waitSem();
    void waitSem(long ms);
    bool tryWaitSem(long ms);
    void setSem();

    // Cancellation

    /// Flag set, then the event.
    void cancel();
    /// Flag cleared, then the event.
    void resetCancelEvent();
    bool isCancelRequested() const;
    Poco::Event& getCancelEvent();
    /// Pauses for ms milliseconds; a cancellation meanwhile (consumed) throws
    /// OperationCancelledException (8195).
    void sleep(long ms);

    // Sending and waiting

    /// ms plus ConnectedFlowAddition for connected data when a kernel manager is set; else ms.
    unsigned int getFlowTimeout(const knx::cemi::Frame& frame, unsigned int ms) const;
    /// Writes the frame and sends the bytes.
    void sendRequest(knx::cemi::Frame& frame, unsigned int ms);
    /// Sends one cEMI telegram; a pending cancellation throws 8195 before anything is sent.
    /// With a kernel manager: sendWithFlowControl with getFlowTimeout(ms), whose waits for the
    /// transport connection and the confirmation end on a cancellation with 8195 as well (the
    /// kernel closes a connection it leaves half-way); the kernel's negative confirmation
    /// becomes NegativeConfirmException, its other no-response failures
    /// NoResponseFromDeviceException (both 8196), its disconnection DisconnectedException (8208),
    /// also when a layer refuses the telegram with the kernel's code of a closed connection;
    /// its other failures pass unchanged. Without one: the connector's send and, unless the port
    /// confirms lazily, a wait of ConfirmTimeout ms for the L_Data.con to the request's
    /// destination: ResponseTimeoutException (8196) when none comes, NegativeConfirmException
    /// when it is negative.
    void sendRequest(std::vector<unsigned char>& telegram, unsigned int ms);
    /// Waits on the connector (a service's private queue) for a telegram of the response's kind
    /// from `source` to `destination` (0: any), for getFlowTimeout(response, ms); the accepted
    /// telegram stays read into `response`. ResponseTimeoutException (8196) when none is
    /// accepted in time, OperationCancelledException (8195) on cancellation.
    void getResponse(connector::Connector& connector, knx::cemi::Frame& response, unsigned int ms,
                     unsigned int source, unsigned int destination);
    /// The same, accepting what the validator accepts (it inspects `response`).
    void getResponse(connector::Connector& connector, knx::cemi::Frame& response, unsigned int ms,
                     std::function<bool()> validator);

    /// Drops the adapter and, with no kernel manager and a port whose "knx.media_types" include
    /// RF, makes a new one over the port.
    void initLinkLayerAdapterConnector();

private:
    /// A cancellation requested and not yet seen throws OperationCancelledException (8195) and
    /// is consumed.
    void throwIfCancelled();
    /// Whether the bound port is open (its state, which a close changes at once).
    bool isPortOpen() const;
    /// tarvo::access::PortOpenException (0x1002) when the port was open as a wait began and is
    /// not any more: the wait would only run into its time-out.
    void throwIfPortClosed(bool wasOpen) const;
    void enterRun();
    void leaveRun();

    kernel::KernelManager* _kernelManager = nullptr;
    std::shared_ptr<access::KnxPort> _accessPort;
    std::atomic<bool> _cancelRequested{false};
    Poco::Event _cancelEvent{Poco::Event::EVENT_AUTORESET};
    std::shared_ptr<kernel::LinkLayerAdapterConnector> _adapter;
    std::mutex _runMutex;
    unsigned int _runs = 0;
};

} // namespace tarvo::services
