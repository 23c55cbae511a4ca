/*
 * Sends KNX telegrams and waits for their answers on behalf of the services that share one port,
 * over one of two routes. With a kernel manager, the kernel sends with flow control and its
 * exceptions are translated to those of the services. Without one, the telegram goes to the port's
 * stack, or to a link-layer adapter on RF media, and its confirmation is awaited here. Both routes
 * watch one shared cancel flag and event, which the first of the overlapping runs clears, and end
 * early when a port that was open at the start closes.
 */
#include "services/ServicePort.h"

#include "access/core/AccessPortException.h"
#include "access/core/KnxPacket.h"
#include "access/core/KnxPort.h"
#include "connector/ScopedQueueConnectorRxQueue.h"
#include "connector/WaitPacket.h"
#include "kernel/KernelManager.h"
#include "kernel/core/KernelErrorCodes.h"
#include "kernel/core/KernelException.h"
#include "kernel/ll/LinkLayerAdapterConnector.h"
#include "knx/DPT_Media.h"
#include "knx/GenericTelegram.h"
#include "knx/cemi/Frame.h"
#include "knx/cemi/TelegramView.h"
#include "services/ServicesException.h"
#include "services/TelegramWaitPolicy.h"
#include "stack/core/AbstractStack.h"
#include "utility/HexDump.h"

#include <Poco/Logger.h>
#include <fmt/format.h>

namespace tarvo::services {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("knx.services.ServicePort");
    return instance;
}

using LDataCon = knx::GenericTelegram<knx::cemi::Frame, knx::cemi::LDataCon, true, true>;

/// Runs the policy's steps until one accepts a telegram or the time runs out; `between` is asked
/// after every step that accepted none.
template <typename Policy>
void waitFor(Policy& policy, unsigned int timeout, const std::function<void()>& between)
{
    // An empty packet means that this step accepted nothing, not that the wait is over. `between`
    // ends the wait by throwing, so a closed port is noticed only once the current step has
    // returned.
    auto step = [&policy, &between](unsigned long ms) {
        auto packet = policy(ms);
        if (!packet)
            between();
        return packet;
    };
    try
    {
        connector::waitPacketWithPolicy<access::KnxPacket>(step, timeout);
    }
    catch (const Poco::TimeoutException&)
    {
        throw ResponseTimeoutException();
    }
}

} // namespace

// Run scope

ServicePort::RunScope::RunScope(std::shared_ptr<ServicePort> port) : _port(std::move(port))
{
    // A null port is allowed and makes the scope do nothing. Otherwise the scope shares ownership,
    // so the port still exists when the destructor counts the run out.
    if (_port)
        _port->enterRun();
}

ServicePort::RunScope::~RunScope()
{
    if (_port)
        _port->leaveRun();
}

// Service port

ServicePort::ServicePort() = default;

ServicePort::ServicePort(std::shared_ptr<access::KnxPort> port) : _accessPort(std::move(port))
{
    initLinkLayerAdapterConnector();
}

ServicePort::ServicePort(kernel::KernelManager* manager, std::shared_ptr<access::KnxPort> port)
    : _kernelManager(manager), _accessPort(std::move(port))
{
    initLinkLayerAdapterConnector();
}

ServicePort::~ServicePort()
{
    // The adapter listens to the port: it goes first.
    _adapter.reset();
}

void ServicePort::setAccessPort(std::shared_ptr<access::KnxPort> port)
{
    // The adapter is built on the old port, so it is dropped before that port is released.
    _adapter.reset();
    _accessPort = std::move(port);
    initLinkLayerAdapterConnector();
}

void ServicePort::setKernelManager(kernel::KernelManager* manager)
{
    // The pointer is borrowed and never deleted here. Setting a manager removes the adapter;
    // setting null builds one again if the port's media call for it.
    _kernelManager = manager;
    initLinkLayerAdapterConnector();
}

access::KnxPort& ServicePort::getAccessPort() const
{
    if (!_accessPort)
        throw AccessPortNotSetException();
    return *_accessPort;
}

std::shared_ptr<access::KnxPort> ServicePort::getAccessPortPtr() const
{
    return _accessPort;
}

kernel::KernelManager& ServicePort::getKernelManager() const
{
    if (_kernelManager == nullptr)
        throw KernelManagerNotSetException();
    return *_kernelManager;
}

bool ServicePort::hasKernelManager() const
{
    return _kernelManager != nullptr;
}

connector::QueueConnector& ServicePort::getActiveConnector() const
{
    // With a kernel manager no access port is needed; without one, a missing port fails with
    // AccessPortNotSetException before the stack is looked at.
    if (_kernelManager != nullptr)
        return *_kernelManager;
    const auto stack = getAccessPort().getStack();
    if (!stack)
        throw Poco::NullPointerException("stack");
    return *stack;
}

connector::QueueConnector& ServicePort::getConnector() const
{
    // An adapter exists only while there is no kernel manager, so it never hides the manager.
    if (_adapter)
        return *_adapter;
    return getActiveConnector();
}

bool ServicePort::hasLinkLayerAdapterConnector() const
{
    return _adapter != nullptr;
}

void ServicePort::waitSem()
{
    getAccessPort().waitSem();
}

void ServicePort::waitSem(long ms)
{
    getAccessPort().waitSem(ms);
}

bool ServicePort::tryWaitSem(long ms)
{
    return getAccessPort().tryWaitSem(ms);
}

void ServicePort::setSem()
{
    getAccessPort().setSem();
}

// Touches no access port, so it works without one. The request concerns every run on this port,
// not a single service.
void ServicePort::cancel()
{
    _cancelRequested = true;
    _cancelEvent.set();
}

void ServicePort::resetCancelEvent()
{
    _cancelRequested = false;
    _cancelEvent.reset();
}

bool ServicePort::isCancelRequested() const
{
    return _cancelRequested;
}

Poco::Event& ServicePort::getCancelEvent()
{
    return _cancelEvent;
}

void ServicePort::sleep(long ms)
{
    // A true result means the event was set during the pause; running out of time is the normal
    // end.
    if (_cancelEvent.tryWait(ms))
        throw OperationCancelledException();
}

unsigned int ServicePort::getFlowTimeout(const knx::cemi::Frame& frame, unsigned int ms) const
{
    // Only connected data sent through the kernel gets the extra time. For example, 1000 ms
    // becomes 1000 + ConnectedFlowAddition there, and stays 1000 for any other transport type or
    // without a manager.
    if (_kernelManager != nullptr && frame.getTransportType() == knx::cemi::Frame::T_Data_Connected)
        return ms + ConnectedFlowAddition;
    return ms;
}

void ServicePort::sendRequest(knx::cemi::Frame& frame, unsigned int ms)
{
    std::vector<unsigned char> telegram;
    frame.write(telegram);
    sendRequest(telegram, ms);
}

void ServicePort::sendRequest(std::vector<unsigned char>& telegram, unsigned int ms)
{
    // Checked before anything is built, so a pending cancellation stops the request before it is
    // sent.
    throwIfCancelled();
    // The state at the start is kept for the later checks: only a change from open to not open
    // counts as a close.
    const bool portOpen = isPortOpen();
    auto packet = std::make_shared<access::KnxPacket>(telegram);
    knx::cemi::TelegramView request;
    request.read(telegram);
    poco_debug(logger(), fmt::format("Sending request {}", utility::HexDump::cemi(telegram.data(), telegram.size())));

    if (_kernelManager != nullptr)
    {
        try
        {
            // The kernel's waits look at the cancellation as the service port's own do.
            _kernelManager->sendWithFlowControl(std::move(packet), getFlowTimeout(request, ms), [this, portOpen] {
                throwIfCancelled();
                throwIfPortClosed(portOpen);
            });
        }
        catch (const kernel::NegativeConfirmException& e)
        {
            throw NegativeConfirmException(e.message(), e);
        }
        catch (const kernel::NoResponseFromDeviceException& e)
        {
            throw NoResponseFromDeviceException(e.message(), e);
        }
        catch (const kernel::DisconnectedException& e)
        {
            throw DisconnectedException(e.message(), e);
        }
        catch (const Poco::Exception& e)
        {
            // The transport layer refuses connected data on a connection the device has just
            // closed with a layer error that carries only the kernel's code.
            if (e.code() == static_cast<int>(kernel::KernelErrorCodes::Disconnected))
                throw DisconnectedException(e.message(), e);
            // A port that closed under the send refuses it in its layers: the close is the failure.
            if (dynamic_cast<const ServicesException*>(&e) == nullptr)
                throwIfPortClosed(portOpen);
            // Other errors keep their type. A ServicesException, such as one thrown by the checks
            // above, skips the port test, so it is not replaced by a port error when the port has
            // closed too.
            throw;
        }
        return;
    }

    // From here on a port is required, even when the adapter does the sending.
    access::KnxPort& port = getAccessPort();
    connector::QueueConnector& connector = getConnector();
    // The queue is open before the send, so that a quick confirmation is not missed.
    connector::ScopedQueueConnectorRxQueue queue(connector);
    connector.send(std::move(packet));
    // With lazy confirmation the call ends once the telegram is handed over, so a negative
    // confirmation is not reported.
    if (port.isLazyConfirm())
        return;
    LDataCon confirmation;
    // The wait lasts ConfirmTimeout; the caller's ms applies only to the kernel route. The
    // confirmation is matched on the request's destination, with 0 given as the source.
    getResponse(queue, confirmation, ConfirmTimeout, 0, request.getDestAddress());
    if (confirmation.getConfirmFlag() != 0)
        throw NegativeConfirmException();
}

void ServicePort::getResponse(connector::Connector& connector, knx::cemi::Frame& response, unsigned int ms,
                              unsigned int source, unsigned int destination)
{
    TelegramWaitPolicy policy(_cancelEvent, _cancelRequested, connector, response, source, destination);
    const bool portOpen = isPortOpen();
    // The time is chosen from the transport type that the response frame has before the wait, so
    // the caller's choice of frame decides whether the connected addition applies.
    waitFor(policy, getFlowTimeout(response, ms), [this, portOpen] { throwIfPortClosed(portOpen); });
}

void ServicePort::getResponse(connector::Connector& connector, knx::cemi::Frame& response, unsigned int ms,
                              std::function<bool()> validator)
{
    TelegramWaitPolicyWithValidFunc policy(_cancelEvent, _cancelRequested, connector, response, std::move(validator));
    const bool portOpen = isPortOpen();
    waitFor(policy, getFlowTimeout(response, ms), [this, portOpen] { throwIfPortClosed(portOpen); });
}

void ServicePort::initLinkLayerAdapterConnector()
{
    // Dropped first, so that each early return below leaves no adapter from an earlier
    // configuration.
    _adapter.reset();
    if (_kernelManager != nullptr || !_accessPort)
        return;
    // A port without the media property counts as 0.
    const auto media =
        static_cast<unsigned short>(_accessPort->getProperty(access::KnxPort::MediaTypes, 0).convert<unsigned int>());
    if (knx::DPT_Media::isRfSupported(media))
        _adapter = std::make_shared<kernel::LinkLayerAdapterConnector>(
            std::static_pointer_cast<connector::QueueConnector>(_accessPort));
}

void ServicePort::throwIfCancelled()
{
    // The flag goes up before the event: without it there is no event to consume, and a look at
    // the event is a system call.
    if (_cancelRequested && _cancelEvent.tryWait(0))
        throw OperationCancelledException();
}

bool ServicePort::isPortOpen() const
{
    // No port counts as not open.
    return _accessPort && _accessPort->getState() == connector::Connector::Open;
}

void ServicePort::throwIfPortClosed(bool wasOpen) const
{
    // The state, not isOpen(): a close in progress holds the port's mutex.
    if (wasOpen && !isPortOpen())
        throw access::PortOpenException("The access port was closed while the operation waited");
}

void ServicePort::enterRun()
{
    std::lock_guard<std::mutex> lock(_runMutex);
    // Only the step from 0 to 1 clears a cancellation. A run that starts inside or beside another
    // (1 to 2) leaves it pending, so a nested service cannot undo a cancel meant for the outer
    // one. The lock keeps count and reset together, so no second run gets in between them.
    if (_runs++ == 0)
        resetCancelEvent();
}

void ServicePort::leaveRun()
{
    std::lock_guard<std::mutex> lock(_runMutex);
    // The cancellation is left as it is for the runs still open; the next first run clears it.
    --_runs;
}

} // namespace tarvo::services
