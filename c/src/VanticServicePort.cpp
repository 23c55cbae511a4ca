/*
 * Binds a service port and its kernel manager to an access port, lends them to operations and
 * takes them down again. One mutex guards the binding state, both objects and the count of running
 * operations, and a condition variable reports each operation's end and the end of a release.
 * Every operation also joins a thread-local chain, from which a release learns how many operations
 * its own thread holds and must not wait for. The settings are atomics outside that mutex, copied
 * into a service when it is set up.
 */
#include "VanticServicePort.h"

#include "VanticAccess.h"
#include "VanticAccessHolder.h"
#include "VanticHelper.h"
#include "access/core/AccessPortException.h"
#include "access/core/KnxPort.h"
#include "kernel/KernelManager.h"
#include "services/ServicePort.h"
#include "services/ServicesException.h"
#include "tarvo_error.h"

#include <Poco/Exception.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

using namespace tarvo::services;

namespace {

/// How often a release cancels the operations still running while it waits for them: a
/// cancellation that comes before a service begins its run is dropped by that run.
constexpr std::chrono::milliseconds CancelRepetition{20};

/// The innermost facade operation that the calling thread holds, of any facade.
thread_local const VanticServicePort::Operation* innermostHere = nullptr;

} // namespace

// Handle 0 leaves the facade Unbound, with a kernel manager that is made but not started.
VanticServicePort::VanticServicePort(int accessPortHandle)
    : _kernelManager(std::make_unique<tarvo::kernel::KernelManager>())
{
    if (accessPortHandle == 0)
        return;
    try
    {
        attachAccessPort(accessPortHandle);
    }
    catch (...)
    {
        // The destructor does not run for an object whose constructor throws, so whatever the
        // failed binding had started is stopped here.
        detachAccessPort();
        throw;
    }
}

VanticServicePort::~VanticServicePort()
{
    VanticBoundary::silent([this] { detachAccessPort(); });
}

void VanticServicePort::attachAccessPort(int accessPortHandle)
{
    try
    {
        // The handle is resolved before _mutex is taken, so the registry lookup does not run under
        // the facade's lock.
        const auto port = VanticAccessHolder::lookup(accessPortHandle)->getAccessPort();
        if (!port)
            throw AccessPortNotSetException();
        std::lock_guard<std::mutex> lock(_mutex);
        if (!_kernelManager)
            _kernelManager = std::make_unique<tarvo::kernel::KernelManager>();
        _kernelManager->createDefaultLayers(port, true);
        _kernelManager->start();
        _servicePort = std::make_shared<ServicePort>(_kernelManager.get(), port);
        // Set last: a failure in any step above leaves the facade short of Bound, and no operation
        // can start on a half-built stack.
        _binding = Binding::Bound;
    }
    catch (const Poco::Exception&)
    {
        VanticBoundary::recordCurrentException();
        throw;
    }
}

void VanticServicePort::detachAccessPort()
{
    std::shared_ptr<ServicePort> servicePort;
    std::unique_ptr<tarvo::kernel::KernelManager> kernelManager;
    {
        std::unique_lock<std::mutex> lock(_mutex);
        // Operations of this thread are further up its own call stack and cannot end before this
        // call returns; waiting for them would deadlock.
        const unsigned int heldHere = operationsHeldHere();
        if (_binding == Binding::Releasing || _binding == Binding::Released)
        {
            // The release that runs waits for the operations of this thread as well.
            if (heldHere == 0)
                _idle.wait(lock, [this] { return _binding == Binding::Released; });
            return;
        }
        // From here servicePortLocked refuses new operations, so the count can only fall while the
        // loop below waits.
        _binding = Binding::Releasing;
        servicePort = std::move(_servicePort);
        // With three operations counted and one of them held by this thread, the loop ends once
        // the count is down to 1.
        while (_operations > heldHere)
        {
            if (servicePort)
                servicePort->cancel();
            // The wait gives up _mutex, which an ending operation needs to lower the count; after
            // 20 ms without a notification the cancel is repeated.
            _idle.wait_for(lock, CancelRepetition);
        }
        kernelManager = std::move(_kernelManager);
    }
    // The service port was built on a raw pointer to the kernel manager, so this reference goes
    // before the manager is stopped.
    servicePort.reset();
    try
    {
        if (kernelManager)
            kernelManager->stop();
    }
    catch (...)
    {
        // A failed stop must end the release too, or other threads waiting in detachAccessPort for
        // Released would never wake.
        endRelease();
        throw;
    }
    endRelease();
}

// The state changes under _mutex, so a waiter cannot test its condition and fall asleep between
// the change and the notification.
void VanticServicePort::endRelease()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _binding = Binding::Released;
    }
    _idle.notify_all();
}

std::shared_ptr<ServicePort> VanticServicePort::getServicePort() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return servicePortLocked();
}

// The caller must hold _mutex, so that the Operation constructor can take the port and raise the
// count in one step that no release can come between.
std::shared_ptr<ServicePort> VanticServicePort::servicePortLocked() const
{
    switch (_binding)
    {
    case Binding::Unbound:
        throw ServicePortNotSetException();
    case Binding::Releasing:
        throw OperationCancelledException();
    case Binding::Released:
        throw tarvo::access::AccessPortException("The service port has been released",
                                                 TARVO_ERROR_UNKNOWN_SERVICE_PORT);
    case Binding::Bound:
        break;
    }
    // The state, not isOpen(): a close in progress holds the port's mutex.
    const auto port = _servicePort->getAccessPortPtr();
    if (!port || port->getState() != tarvo::connector::Connector::Open)
        throw tarvo::access::PortOpenException();
    return _servicePort;
}

// Walks the calling thread's chain and skips operations of other facades; the chain is
// thread-local, so it needs no lock.
unsigned int VanticServicePort::operationsHeldHere() const
{
    unsigned int held = 0;
    for (const Operation* operation = innermostHere; operation != nullptr; operation = operation->_enclosing)
    {
        if (&operation->_facade == this)
            ++held;
    }
    return held;
}

// When servicePortLocked throws, neither the count nor the chain has changed, which matters
// because the destructor will not run.
VanticServicePort::Operation::Operation(VanticServicePort& facade) : _facade(facade), _enclosing(innermostHere)
{
    {
        std::lock_guard<std::mutex> lock(facade._mutex);
        _servicePort = facade.servicePortLocked();
        ++facade._operations;
    }
    innermostHere = this;
}

VanticServicePort::Operation::~Operation()
{
    // Putting the enclosing operation back assumes that this one is the innermost, so operations
    // must end on the thread that began them, in reverse order.
    innermostHere = _enclosing;
    {
        std::lock_guard<std::mutex> lock(_facade._mutex);
        --_facade._operations;
    }
    _facade._idle.notify_all();
}

// Settings

int VanticServicePort::setResponseTimeout(unsigned int timeout)
{
    _responseTimeout = timeout;
    return TARVO_OK;
}

int VanticServicePort::getResponseTimeout(unsigned int* timeout)
{
    VanticBoundary::checkPointer(timeout, "timeout");
    *timeout = _responseTimeout;
    return TARVO_OK;
}

int VanticServicePort::setConnectionOriented(bool connectionOriented)
{
    _connectionOriented = connectionOriented;
    return TARVO_OK;
}

bool VanticServicePort::isConnectionOriented() const
{
    return _connectionOriented;
}

int VanticServicePort::setMaxApduLength(unsigned int length)
{
    // Kept in full and cut to 16 bits only when applied: 65551 reads back as 65551, but a service
    // gets 15.
    _maxApduLength = length;
    return TARVO_OK;
}

int VanticServicePort::getMaxApduLength(unsigned int* length)
{
    VanticBoundary::checkPointer(length, "length");
    *length = _maxApduLength;
    return TARVO_OK;
}

int VanticServicePort::setMemoryServicesUsed(bool used)
{
    // One flag lies behind this setter and both getters, areMemoryServicesUsed and
    // areExtendedMemoryServiceUsed.
    _extendedMemoryServices = used;
    return TARVO_OK;
}

int VanticServicePort::areMemoryServicesUsed(bool* used)
{
    VanticBoundary::checkPointer(used, "used");
    *used = _extendedMemoryServices;
    return TARVO_OK;
}

bool VanticServicePort::areExtendedMemoryServiceUsed() const
{
    return _extendedMemoryServices;
}

void VanticServicePort::setProperties(Service& service) const
{
    // The atomic is read once, so the value tested is the value set even if another thread changes
    // it meanwhile; 0 leaves the service's own time-out in place.
    if (const unsigned int timeout = _responseTimeout; timeout != 0)
        service.setTimeout(timeout);
}

void VanticServicePort::setDeviceProperties(DeviceService& service) const
{
    setProperties(service);
    service.setConnectionOriented(_connectionOriented);
    service.setMaxApduLength(static_cast<unsigned short>(_maxApduLength & 0xFFFFu));
}

void VanticServicePort::setBroadcastProperties(BroadcastService& service) const
{
    setProperties(service);
}

// The copy-out rule and the caller's bytes

void VanticServicePort::copyOut(const std::vector<uint8_t>& result, uint8_t* buffer, uint32_t* length)
{
    VanticHelper::copyOut(result, buffer, length);
}

std::vector<uint8_t> VanticServicePort::bytesOf(const uint8_t* data, uint32_t length)
{
    // The pointer is not used for length 0, so it may be null then; otherwise length bytes must be
    // readable from it.
    return length == 0 ? std::vector<uint8_t>{} : std::vector<uint8_t>(data, data + length);
}

VanticServicePort::Argument VanticServicePort::dataArgument(const uint8_t* data, uint32_t length)
{
    // Null with length 0 passes the check in operate, while null with length 4 fails it under the
    // name "data".
    return {data, "data", length != 0};
}
