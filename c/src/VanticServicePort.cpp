#include "VanticServicePort.h"

#include "VanticAccess.h"
#include "VanticAccessHolder.h"
#include "VanticHelper.h"
#include "access/core/AccessPortException.h"
#include "kernel/KernelManager.h"
#include "services/ServicePort.h"
#include "services/ServicesException.h"
#include "services/device/ExtendedFunctionPropertyCommand.h"
#include "services/device/ExtendedFunctionPropertyStateRead.h"
#include "services/device/ExtendedPropertyDescriptionRead.h"
#include "services/device/ExtendedPropertyValueRead.h"
#include "services/device/ExtendedPropertyValueWrite.h"
#include "services/device/FunctionPropertyCommand.h"
#include "services/device/FunctionPropertyStateRead.h"
#include "services/device/PropertyDescriptionRead.h"
#include "services/device/PropertyValueRead.h"
#include "services/device/PropertyValueWrite.h"
#include "tarvo_error.h"

// Memory, authorisation and keys.
#include "services/device/AuthorizeRequest.h"
#include "services/device/ExtendedMemoryRead.h"
#include "services/device/ExtendedMemoryWrite.h"
#include "services/device/KeyWrite.h"
#include "services/device/MemoryBlockRead.h"
#include "services/device/MemoryBlockWrite.h"
#include "services/device/MemoryRead.h"
#include "services/device/MemoryWrite.h"
#include "services/device/UserMemoryRead.h"
#include "services/device/UserMemoryWrite.h"

// Load state and programming mode.
#include "knx/MaskVersion.h"
#include "services/device/LoadStateRead.h"
#include "services/device/LoadStateWrite.h"
#include "services/device/ReadProgMode.h"
#include "services/device/SwitchProgMode.h"

#include <Poco/Exception.h>

#include <chrono>
#include <cstddef>

using namespace tarvo::services;

static_assert(sizeof(property_description_t) == 8 && offsetof(property_description_t, max_elements) == 4 &&
                  offsetof(property_description_t, write_level) == 7,
              "property_description_t crosses the C boundary as 8 bytes");
static_assert(sizeof(ext_property_description_t) == 14 && offsetof(ext_property_description_t, write_enabled) == 8 &&
                  offsetof(ext_property_description_t, max_elements) == 10 &&
                  offsetof(ext_property_description_t, write_level) == 13,
              "ext_property_description_t crosses the C boundary as 14 bytes");

namespace {

/// How often a release cancels the operations still running while it waits for them: a
/// cancellation that comes before a service begins its run is dropped by that run.
constexpr std::chrono::milliseconds CancelRepetition{20};

} // namespace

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
        const auto port = VanticAccessHolder::lookup(accessPortHandle)->getAccessPort();
        if (!port)
            throw AccessPortNotSetException();
        std::lock_guard<std::mutex> lock(_mutex);
        if (!_kernelManager)
            _kernelManager = std::make_unique<tarvo::kernel::KernelManager>();
        _kernelManager->createDefaultLayers(port, true);
        _kernelManager->start();
        _servicePort = std::make_shared<ServicePort>(_kernelManager.get(), port);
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
        servicePort = std::move(_servicePort);
        while (_operations != 0)
        {
            if (servicePort)
                servicePort->cancel();
            _idle.wait_for(lock, CancelRepetition);
        }
        kernelManager = std::move(_kernelManager);
    }
    servicePort.reset();
    if (kernelManager)
        kernelManager->stop();
}

std::shared_ptr<ServicePort> VanticServicePort::getServicePort() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (!_servicePort)
        throw ServicePortNotSetException();
    return _servicePort;
}

VanticServicePort::Operation::Operation(VanticServicePort& facade) : _facade(facade)
{
    std::lock_guard<std::mutex> lock(facade._mutex);
    if (!facade._servicePort)
        throw ServicePortNotSetException();
    _servicePort = facade._servicePort;
    ++facade._operations;
}

VanticServicePort::Operation::~Operation()
{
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
    _maxApduLength = length;
    return TARVO_OK;
}

int VanticServicePort::getMaxApduLength(unsigned int* length)
{
    *length = _maxApduLength;
    return TARVO_OK;
}

int VanticServicePort::setMemoryServicesUsed(bool used)
{
    _extendedMemoryServices = used;
    return TARVO_OK;
}

int VanticServicePort::areMemoryServicesUsed(bool* used)
{
    *used = _extendedMemoryServices;
    return TARVO_OK;
}

bool VanticServicePort::areExtendedMemoryServiceUsed() const
{
    return _extendedMemoryServices;
}

void VanticServicePort::setProperties(Service& service) const
{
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
    if (result.size() > *length)
        throw tarvo::access::AccessPortException("The specified buffer is too small to hold the data",
                                                 TARVO_ERROR_BUFFER_TOO_SMALL);
    VanticHelper::copyData(result, buffer);
    *length = static_cast<uint32_t>(result.size());
}

std::vector<uint8_t> VanticServicePort::bytesOf(const uint8_t* data, uint32_t length)
{
    return length == 0 ? std::vector<uint8_t>{} : std::vector<uint8_t>(data, data + length);
}

VanticServicePort::Argument VanticServicePort::dataArgument(const uint8_t* data, uint32_t length)
{
    return {data, "data", length != 0};
}

// Properties and function properties

template <class S, class Out, class... Inputs>
int VanticServicePort::valueRead(uint8_t* data, uint32_t* length, Inputs... inputs)
{
    return operate<S>({{data, "data"}, {length, "length"}}, [&](S& service) {
        service.run(inputs...);
        copyOut(Out(service).getData(), data, length);
    });
}

template <class S, class Out, class... Inputs>
int VanticServicePort::functionProperty(const uint8_t* data, uint32_t length, uint8_t* returnCode, uint8_t* response,
                                        uint32_t* responseLength, Inputs... inputs)
{
    return operate<S>({dataArgument(data, length), {returnCode, "return code"}, {response, "response"},
                       {responseLength, "response length"}},
                      [&](S& service) {
                          service.run(inputs..., bytesOf(data, length));
                          const Out out(service);
                          *returnCode = out.getReturnCode();
                          copyOut(out.getData(), response, responseLength);
                      });
}

int VanticServicePort::propertyDescriptionRead(uint16_t address, uint8_t objectIndex, uint8_t propertyId,
                                               uint8_t propertyIndex, property_description_t* description)
{
    return operate<PropertyDescriptionRead>({{description, "description"}}, [&](PropertyDescriptionRead& service) {
        service.run(address, objectIndex, propertyId, propertyIndex);
        const PropertyDescriptionRead_Out out(service);
        property_description_t record{};
        record.property_id = out.getPropertyId();
        record.property_index = out.getPropertyIndex();
        record.write_enabled = out.getWriteEnabled() ? 1 : 0;
        record.type = out.getType();
        record.max_elements = out.getMaxNumberOfElements();
        record.read_level = out.getReadLevel();
        record.write_level = out.getWriteLevel();
        *description = record;
    });
}

int VanticServicePort::propertyValueRead(uint16_t address, uint8_t objectIndex, uint8_t propertyId,
                                         uint8_t numberOfElements, uint16_t startIndex, uint8_t* data,
                                         uint32_t* length)
{
    return valueRead<PropertyValueRead, PropertyValueRead_Out>(data, length, address, objectIndex, propertyId,
                                                               numberOfElements, startIndex);
}

int VanticServicePort::propertyValueWrite(uint16_t address, uint8_t objectIndex, uint8_t propertyId,
                                          uint8_t numberOfElements, uint16_t startIndex, const uint8_t* data,
                                          uint32_t length)
{
    return operate<PropertyValueWrite>({dataArgument(data, length)}, [&](PropertyValueWrite& service) {
        service.run(address, objectIndex, propertyId, numberOfElements, startIndex, bytesOf(data, length), true);
    });
}

int VanticServicePort::propertyValueWriteWithoutVerify(uint16_t address, uint8_t objectIndex, uint8_t propertyId,
                                                       uint8_t numberOfElements, uint16_t startIndex,
                                                       const uint8_t* data, uint32_t length, uint8_t* response,
                                                       uint32_t* responseLength)
{
    return operate<PropertyValueWrite>(
        {dataArgument(data, length), {response, "response"}, {responseLength, "response length"}},
        [&](PropertyValueWrite& service) {
            service.run(address, objectIndex, propertyId, numberOfElements, startIndex, bytesOf(data, length), false);
            copyOut(PropertyValueWrite_Out(service).getData(), response, responseLength);
        });
}

int VanticServicePort::functionPropertyCommand(uint16_t address, uint8_t objectIndex, uint8_t propertyId,
                                               const uint8_t* data, uint32_t length, uint8_t* returnCode,
                                               uint8_t* response, uint32_t* responseLength)
{
    return functionProperty<FunctionPropertyCommand, FunctionPropertyCommand_Out>(
        data, length, returnCode, response, responseLength, address, objectIndex, propertyId);
}

int VanticServicePort::functionPropertyStateRead(uint16_t address, uint8_t objectIndex, uint8_t propertyId,
                                                 const uint8_t* data, uint32_t length, uint8_t* returnCode,
                                                 uint8_t* response, uint32_t* responseLength)
{
    return functionProperty<FunctionPropertyStateRead, FunctionPropertyStateRead_Out>(
        data, length, returnCode, response, responseLength, address, objectIndex, propertyId);
}

int VanticServicePort::extPropertyDescriptionRead(uint16_t address, uint16_t objectType, uint16_t objectInstance,
                                                  uint16_t propertyId, uint16_t propertyIndex,
                                                  ext_property_description_t* description)
{
    return operate<ExtendedPropertyDescriptionRead>(
        {{description, "description"}}, [&](ExtendedPropertyDescriptionRead& service) {
            service.run(address, objectType, objectInstance, propertyId, propertyIndex);
            const ExtendedPropertyDescriptionRead_Out out(service);
            ext_property_description_t record{};
            record.property_id = out.getPropertyId();
            record.property_index = out.getPropertyIndex();
            record.main_dpt = out.getMainDPT();
            record.sub_dpt = out.getSubDPT();
            record.write_enabled = out.getWriteEnabled() ? 1 : 0;
            record.pdt = out.getPDT();
            record.max_elements = out.getMaxNumberOfElements();
            record.read_level = out.getReadLevel();
            record.write_level = out.getWriteLevel();
            *description = record;
        });
}

int VanticServicePort::extPropertyValueRead(uint16_t address, uint16_t objectType, uint16_t objectInstance,
                                            uint16_t propertyId, uint8_t numberOfElements, uint16_t startIndex,
                                            uint8_t* data, uint32_t* length)
{
    return valueRead<ExtendedPropertyValueRead, ExtendedPropertyValueRead_Out>(
        data, length, address, objectType, objectInstance, propertyId, numberOfElements, startIndex);
}

int VanticServicePort::extPropertyValueWrite(uint16_t address, uint16_t objectType, uint16_t objectInstance,
                                             uint16_t propertyId, uint8_t numberOfElements, uint16_t startIndex,
                                             const uint8_t* data, uint32_t length, uint8_t* returnCode)
{
    return operate<ExtendedPropertyValueWrite>(
        {dataArgument(data, length), {returnCode, "return code"}}, [&](ExtendedPropertyValueWrite& service) {
            service.run(address, objectType, objectInstance, propertyId, numberOfElements, startIndex,
                        bytesOf(data, length), false);
            *returnCode = ExtendedPropertyValueWrite_Out(service).getReturnCode();
        });
}

int VanticServicePort::extPropertyValueWriteUnCon(uint16_t address, uint16_t objectType, uint16_t objectInstance,
                                                  uint16_t propertyId, uint8_t numberOfElements,
                                                  uint16_t startIndex, const uint8_t* data, uint32_t length)
{
    return operate<ExtendedPropertyValueWrite>({dataArgument(data, length)}, [&](ExtendedPropertyValueWrite& service) {
        service.run(address, objectType, objectInstance, propertyId, numberOfElements, startIndex,
                    bytesOf(data, length), true);
    });
}

int VanticServicePort::extFunctionPropertyCommand(uint16_t address, uint16_t objectType, uint16_t objectInstance,
                                                  uint16_t propertyId, const uint8_t* data, uint32_t length,
                                                  uint8_t* returnCode, uint8_t* response, uint32_t* responseLength)
{
    return functionProperty<ExtendedFunctionPropertyCommand, ExtendedFunctionPropertyCommand_Out>(
        data, length, returnCode, response, responseLength, address, objectType, objectInstance, propertyId);
}

int VanticServicePort::extFunctionPropertyStateRead(uint16_t address, uint16_t objectType, uint16_t objectInstance,
                                                    uint16_t propertyId, const uint8_t* data, uint32_t length,
                                                    uint8_t* returnCode, uint8_t* response,
                                                    uint32_t* responseLength)
{
    return functionProperty<ExtendedFunctionPropertyStateRead, ExtendedFunctionPropertyStateRead_Out>(
        data, length, returnCode, response, responseLength, address, objectType, objectInstance, propertyId);
}

// Memory, authorisation and keys

namespace {

/// What the facade hands the memory and user memory writes: the device answers no write, so
/// each write is read back.
constexpr bool DeviceSupportsVerifyMode = false;

} // namespace

template <class S, class... Flags>
int VanticServicePort::memoryAreaWrite(uint16_t address, uint32_t memoryAddress, const uint8_t* data,
                                       uint32_t length, Flags... flags)
{
    return operate<S>({dataArgument(data, length)},
                      [&](S& service) { service.run(address, memoryAddress, bytesOf(data, length), flags...); });
}

template <class S, class Out>
int VanticServicePort::memoryAreaWriteReadBack(uint16_t address, uint32_t memoryAddress, const uint8_t* data,
                                               uint32_t length, bool verifyResponseData, uint8_t* readBack,
                                               uint32_t* readBackLength)
{
    return operate<S>(
        {dataArgument(data, length), {readBack, "read-back"}, {readBackLength, "read-back length"}},
        [&](S& service) {
            service.run(address, memoryAddress, bytesOf(data, length), DeviceSupportsVerifyMode, verifyResponseData);
            copyOut(Out(service).getData(), readBack, readBackLength);
        });
}

int VanticServicePort::memoryRead(uint16_t address, uint16_t memoryAddress, uint8_t count, uint8_t* data,
                                  uint32_t* length)
{
    return valueRead<MemoryRead, MemoryRead_Out>(data, length, address, Poco::UInt32{memoryAddress}, count);
}

int VanticServicePort::memoryWrite(uint16_t address, uint16_t memoryAddress, const uint8_t* data, uint32_t length)
{
    return memoryAreaWrite<MemoryWrite>(address, memoryAddress, data, length, DeviceSupportsVerifyMode, true);
}

int VanticServicePort::memoryWriteWithoutVerify(uint16_t address, uint16_t memoryAddress, const uint8_t* data,
                                                uint32_t length, uint8_t* readBack, uint32_t* readBackLength)
{
    return memoryAreaWriteReadBack<MemoryWrite, MemoryWrite_Out>(address, memoryAddress, data, length, false,
                                                                 readBack, readBackLength);
}

int VanticServicePort::userMemoryRead(uint16_t address, uint32_t memoryAddress, uint8_t count, uint8_t* data,
                                      uint32_t* length)
{
    return valueRead<UserMemoryRead, UserMemoryRead_Out>(data, length, address, memoryAddress, count);
}

int VanticServicePort::userMemoryWrite(uint16_t address, uint32_t memoryAddress, const uint8_t* data,
                                       uint32_t length)
{
    return memoryAreaWrite<UserMemoryWrite>(address, memoryAddress, data, length, DeviceSupportsVerifyMode, true);
}

int VanticServicePort::userMemoryWriteWithoutVerify(uint16_t address, uint32_t memoryAddress, const uint8_t* data,
                                                    uint32_t length, uint8_t* readBack, uint32_t* readBackLength)
{
    // Compared all the same: the bytes handed back are those written.
    return memoryAreaWriteReadBack<UserMemoryWrite, UserMemoryWrite_Out>(address, memoryAddress, data, length, true,
                                                                         readBack, readBackLength);
}

int VanticServicePort::extendedMemoryRead(uint16_t address, uint32_t memoryAddress, uint8_t count, uint8_t* data,
                                          uint32_t* length)
{
    return valueRead<ExtendedMemoryRead, ExtendedMemoryRead_Out>(data, length, address, memoryAddress, count);
}

int VanticServicePort::extendedMemoryWrite(uint16_t address, uint32_t memoryAddress, const uint8_t* data,
                                           uint32_t length)
{
    return memoryAreaWrite<ExtendedMemoryWrite>(address, memoryAddress, data, length);
}

int VanticServicePort::memoryBlockRead(uint16_t address, uint32_t* memoryAddress, uint8_t count, uint8_t* data,
                                       uint32_t* length)
{
    return operate<MemoryBlockRead>(
        {{memoryAddress, "memory address"}, {data, "data"}, {length, "length"}}, [&](MemoryBlockRead& service) {
            MemoryBlockRead_In(service).setUseExtended(areExtendedMemoryServiceUsed());
            service.run(address, *memoryAddress, Poco::UInt32{count});
            const MemoryBlockRead_Out out(service);
            *memoryAddress = out.getAddress();
            copyOut(out.getData(), data, length);
        });
}

int VanticServicePort::memoryBlockWrite(uint16_t address, uint32_t memoryAddress, const uint8_t* data,
                                        uint32_t length)
{
    return operate<MemoryBlockWrite>({dataArgument(data, length)}, [&](MemoryBlockWrite& service) {
        MemoryBlockWrite_In(service).setUseExtended(areExtendedMemoryServiceUsed());
        service.run(address, memoryAddress, bytesOf(data, length), DeviceSupportsVerifyMode);
    });
}

int VanticServicePort::authorize_request(uint16_t address, uint32_t key, uint8_t* level)
{
    return operate<AuthorizeRequest>({{level, "level"}}, [&](AuthorizeRequest& service) {
        service.run(address, key);
        *level = AuthorizeRequest_Out(service).getLevel();
    });
}

int VanticServicePort::key_write(uint16_t address, uint8_t* level, uint32_t key)
{
    return operate<KeyWrite>({{level, "level"}}, [&](KeyWrite& service) {
        service.run(address, *level, key);
        *level = KeyWrite_Out(service).getLevel();
    });
}

// Load state and programming mode

namespace {

/// The octets of additional information that accompany a load event.
constexpr uint32_t AdditionalInformationSize = 9;

} // namespace

int VanticServicePort::load_state_read(uint16_t address, uint8_t objectIndex, uint8_t* loadState)
{
    return operate<LoadStateRead>({{loadState, "load state"}}, [&](LoadStateRead& service) {
        service.run(address, objectIndex);
        *loadState = LoadStateRead_Out(service).getLoadState();
    });
}

int VanticServicePort::load_state_write(uint16_t address, uint8_t objectIndex, uint8_t loadEvent,
                                        const uint8_t* additionalInformation, uint8_t* loadState)
{
    return operate<LoadStateWrite>(
        {{additionalInformation, "additional information"}, {loadState, "load state"}},
        [&](LoadStateWrite& service) {
            service.run(address, objectIndex, loadEvent, bytesOf(additionalInformation, AdditionalInformationSize));
            *loadState = LoadStateWrite_Out(service).getLoadState();
        });
}

int VanticServicePort::readProgMode(uint16_t address, bool* progMode, uint32_t realisationType)
{
    return operate<ReadProgMode>({{progMode, "programming mode"}}, [&](ReadProgMode& service) {
        service.run(address, realisationType);
        *progMode = ReadProgMode_Out(service).isProgModeEnabled();
    });
}

int VanticServicePort::switchProgMode(uint16_t address, bool enable, uint32_t realisationType)
{
    return operate<SwitchProgMode>({}, [&](SwitchProgMode& service) { service.run(address, enable, realisationType); });
}

uint32_t VanticServicePort::realisationTypeOf(uint16_t maskVersion)
{
    return static_cast<uint32_t>(tarvo::knx::MaskVersion::getProgModeRealisationType(maskVersion));
}
