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
