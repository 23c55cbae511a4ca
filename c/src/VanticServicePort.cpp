#include "VanticServicePort.h"

#include "VanticAccess.h"
#include "VanticAccessHolder.h"
#include "VanticHelper.h"
#include "access/core/AccessPortException.h"
#include "kernel/KernelManager.h"
#include "services/DeviceDescriptorType0Read.h"
#include "services/DomainAddressProgModeRead.h"
#include "services/DomainAddressProgModeWrite.h"
#include "services/DomainAddressSerialNumberRead.h"
#include "services/DomainAddressSerialNumberWrite.h"
#include "services/IndividualAddressProgModeRead.h"
#include "services/IndividualAddressProgModeWrite.h"
#include "services/IndividualAddressSerialNumberRead.h"
#include "services/IndividualAddressSerialNumberWrite.h"
#include "services/IsIndividualAddressFree.h"
#include "services/NetworkParameterWriteBroadcast.h"
#include "services/ServicePort.h"
#include "services/ServicesException.h"
#include "services/SystemNetworkParameterRead.h"
#include "services/SystemNetworkParameterWrite.h"
#include "services/device/DeviceDescriptorType2Read.h"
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
#include "services/device/RestartDeviceType0.h"
#include "services/device/RestartDeviceType1.h"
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

#include <array>
#include <chrono>
#include <cstddef>
#include <cstring>

using namespace tarvo::services;

static_assert(sizeof(property_description_t) == 8 && offsetof(property_description_t, max_elements) == 4 &&
                  offsetof(property_description_t, write_level) == 7,
              "property_description_t crosses the C boundary as 8 bytes");
static_assert(sizeof(ext_property_description_t) == 14 && offsetof(ext_property_description_t, write_enabled) == 8 &&
                  offsetof(ext_property_description_t, max_elements) == 10 &&
                  offsetof(ext_property_description_t, write_level) == 13,
              "ext_property_description_t crosses the C boundary as 14 bytes");
static_assert(sizeof(device_descriptor_type2_t) == 22 && alignof(device_descriptor_type2_t) == 2 &&
                  offsetof(device_descriptor_type2_t, channel_code_a) == 8 &&
                  offsetof(device_descriptor_type2_t, channel_count_d) == 18 &&
                  offsetof(device_descriptor_type2_t, channel_code_d) == 20,
              "device_descriptor_type2_t crosses the C boundary as 22 bytes");
static_assert(sizeof(domain_addr_prog_mode_read_t) == 14 && alignof(domain_addr_prog_mode_read_t) == 2 &&
                  offsetof(domain_addr_prog_mode_read_t, serial_number) == 2 &&
                  offsetof(domain_addr_prog_mode_read_t, domain_address) == 8,
              "domain_addr_prog_mode_read_t crosses the C boundary as 14 bytes");
static_assert(sizeof(system_network_param_read_t) == 16 && alignof(system_network_param_read_t) == 4 &&
                  offsetof(system_network_param_read_t, test_info_and_results) == 2 &&
                  offsetof(system_network_param_read_t, result_length) == 12,
              "system_network_param_read_t crosses the C boundary as 16 bytes");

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

// Device descriptors, individual and domain addresses, network parameters

namespace {

/// The waits of the programming-mode reads that check a programming-mode write.
constexpr unsigned int ProgModeCheckWaitTime = 500;

} // namespace

template <class Element, class Fill>
void VanticServicePort::listOut(std::size_t size, Element* elements, uint32_t* count, ListOverflow overflow,
                                Fill&& fill)
{
    if (size > *count)
    {
        if (overflow == ListOverflow::Data)
            throw tarvo::access::AccessPortException("The specified buffer is too small to hold the data",
                                                     TARVO_ERROR_BUFFER_TOO_SMALL);
        throw ServicesException("The specified buffer is too small to hold the services data",
                                TARVO_ERROR_BUFFER_TOO_SMALL);
    }
    for (std::size_t index = 0; index < size; ++index)
        fill(index, elements[index]);
    *count = static_cast<uint32_t>(size);
}

VanticServicePort::Argument VanticServicePort::listArgument(const void* elements, const char* name,
                                                            const uint32_t* count)
{
    return {elements, name, count == nullptr || *count != 0};
}

int VanticServicePort::deviceDescriptorType0Read(uint16_t address, uint16_t* maskVersion)
{
    return operate<DeviceDescriptorType0Read>({{maskVersion, "mask version"}}, [&](DeviceDescriptorType0Read& service) {
        service.run(address);
        *maskVersion = DeviceDescriptorType0Read_Out(service).getMaskVersion();
    });
}

int VanticServicePort::deviceDescriptorType2Read(uint16_t address, device_descriptor_type2_t* descriptor)
{
    return operate<DeviceDescriptorType2Read>({{descriptor, "descriptor"}}, [&](DeviceDescriptorType2Read& service) {
        service.run(address);
        const DeviceDescriptorType2Read_Out out(service);
        // Field by field: the padding bytes stay as the caller has them.
        descriptor->manufacturer = out.getManufacturer();
        descriptor->application_id = out.getApplicationId();
        descriptor->application_version = out.getApplicationVersion();
        descriptor->management_profile = out.getManagementProfile();
        descriptor->channel_count_a = out.getChannelCountA();
        descriptor->channel_code_a = out.getChannelCodeA();
        descriptor->channel_count_b = out.getChannelCountB();
        descriptor->channel_code_b = out.getChannelCodeB();
        descriptor->channel_count_c = out.getChannelCountC();
        descriptor->channel_code_c = out.getChannelCodeC();
        descriptor->channel_count_d = out.getChannelCountD();
        descriptor->channel_code_d = out.getChannelCodeD();
    });
}

int VanticServicePort::restartDeviceType0(uint16_t address)
{
    return operate<RestartDeviceType0>({}, [&](RestartDeviceType0& service) { service.run(address); });
}

int VanticServicePort::restartDeviceType1(uint16_t address, uint8_t eraseCode, uint8_t channelNumber,
                                          uint8_t* errorCode, uint16_t* processTime)
{
    return operate<RestartDeviceType1>(
        {{errorCode, "error code"}, {processTime, "process time"}}, [&](RestartDeviceType1& service) {
            service.run(address, eraseCode, channelNumber);
            const RestartDeviceType1_Out out(service);
            *errorCode = out.getErrorCode();
            *processTime = out.getProcessTime();
        });
}

int VanticServicePort::is_ind_addr_free(uint16_t address, bool* isFree)
{
    return operate<IsIndividualAddressFree>({{isFree, "is free"}}, [&](IsIndividualAddressFree& service) {
        service.run(address);
        *isFree = IsIndividualAddressFree_Out(service).getIsFree();
    });
}

int VanticServicePort::individualAddressProgModeRead(uint32_t waitTime, uint16_t* addresses, uint32_t* count)
{
    return operate<IndividualAddressProgModeRead>(
        {{count, "count"}, listArgument(addresses, "addresses", count)}, [&](IndividualAddressProgModeRead& service) {
            service.run(waitTime);
            const auto found = IndividualAddressProgModeRead_Out(service).getIndividualAddresses();
            listOut(found.size(), addresses, count, ListOverflow::Data,
                    [&](std::size_t index, uint16_t& address) { address = found[index]; });
        });
}

int VanticServicePort::individualAddressProgModeWrite(uint16_t newAddress)
{
    return operate<IndividualAddressProgModeWrite>({}, [&](IndividualAddressProgModeWrite& service) {
        service.run(newAddress, false, true, true, ProgModeCheckWaitTime);
    });
}

int VanticServicePort::individualAddressSerialNumberRead(const uint8_t* serialNumber, uint16_t* address)
{
    return operate<IndividualAddressSerialNumberRead>(
        {{serialNumber, "serial number"}, {address, "individual address"}},
        [&](IndividualAddressSerialNumberRead& service) {
            service.run(bytesOf(serialNumber, SerialNumberLength));
            *address = IndividualAddressSerialNumberRead_Out(service).getIndividualAddress();
        });
}

int VanticServicePort::individualAddressSerialNumberWrite(const uint8_t* serialNumber, uint16_t newAddress)
{
    return operate<IndividualAddressSerialNumberWrite>(
        {{serialNumber, "serial number"}}, [&](IndividualAddressSerialNumberWrite& service) {
            service.run(bytesOf(serialNumber, SerialNumberLength), newAddress, true);
        });
}

int VanticServicePort::networkParameterWriteBroadcast(bool systemBroadcast, uint16_t objectType, uint8_t propertyId,
                                                      const uint8_t* value, uint32_t length)
{
    return operate<NetworkParameterWriteBroadcast>(
        {{value, "value", length != 0}}, [&](NetworkParameterWriteBroadcast& service) {
            service.setSystemBroadcast(systemBroadcast);
            service.run(objectType, propertyId, bytesOf(value, length));
        });
}

int VanticServicePort::systemNetworkParameterWrite(uint16_t objectType, uint16_t propertyId, const uint8_t* value,
                                                   uint32_t length)
{
    return operate<SystemNetworkParameterWrite>({{value, "value", length != 0}},
                                                [&](SystemNetworkParameterWrite& service) {
                                                    service.run(objectType, propertyId, bytesOf(value, length));
                                                });
}

int VanticServicePort::systemNetworkParameterRead(uint16_t objectType, uint16_t propertyId, const uint8_t* testInfo,
                                                  uint32_t length, uint32_t waitTime,
                                                  system_network_param_read_t* records, uint32_t* count)
{
    return operate<SystemNetworkParameterRead>(
        {{testInfo, "test info", length != 0}, {count, "count"}, listArgument(records, "records", count)},
        [&](SystemNetworkParameterRead& service) {
            service.run(objectType, propertyId, bytesOf(testInfo, length), waitTime);
            const SystemNetworkParameterRead_Out out(service);
            const auto addresses = out.getIndividualAddresses();
            const auto results = out.getTestInfoAndResults();
            listOut(addresses.size(), records, count, ListOverflow::ServicesData,
                    [&](std::size_t index, system_network_param_read_t& record) {
                        const auto& result = results.at(index);
                        record.individual_address = addresses[index];
                        record.result_length = static_cast<uint32_t>(result.size());
                        VanticHelper::copyData(result, record.test_info_and_results,
                                               sizeof record.test_info_and_results);
                    });
        });
}

int VanticServicePort::domainAddressProgModeRead(uint32_t waitTime, domain_addr_prog_mode_read_t* records,
                                                 uint32_t* count)
{
    return operate<DomainAddressProgModeRead>(
        {{count, "count"}, listArgument(records, "records", count)}, [&](DomainAddressProgModeRead& service) {
            service.run(waitTime);
            const DomainAddressProgModeRead_Out out(service);
            const auto addresses = out.getIndividualAddresses();
            const auto domains = out.getDomainAddresses();
            const auto serials = out.getSerialNumbers();
            listOut(addresses.size(), records, count, ListOverflow::ServicesData,
                    [&](std::size_t index, domain_addr_prog_mode_read_t& record) {
                        VanticHelper::copyData(domains.at(index), record.domain_address, sizeof record.domain_address);
                        if (const auto& serial = serials.at(index); !serial.empty())
                            VanticHelper::copyData(serial, record.serial_number, sizeof record.serial_number);
                        record.individual_address = addresses[index];
                    });
        });
}

int VanticServicePort::domainAddressProgModeWrite(const uint8_t* domainAddress)
{
    return operate<DomainAddressProgModeWrite>({{domainAddress, "domain address"}},
                                               [&](DomainAddressProgModeWrite& service) {
                                                   service.run(bytesOf(domainAddress, SerialNumberLength), true, true,
                                                               ProgModeCheckWaitTime);
                                               });
}

int VanticServicePort::domainAddressSerialNumberRead(const uint8_t* serialNumber, uint16_t* address,
                                                     uint8_t* domainAddress)
{
    return operate<DomainAddressSerialNumberRead>(
        {{serialNumber, "serial number"}, {address, "individual address"}, {domainAddress, "domain address"}},
        [&](DomainAddressSerialNumberRead& service) {
            service.run(bytesOf(serialNumber, SerialNumberLength));
            const DomainAddressSerialNumberRead_Out out(service);
            std::array<uint8_t, SerialNumberLength> domain{};
            VanticHelper::copyData(out.getDomainAddress(), domain.data(), SerialNumberLength);
            *address = out.getIndividualAddress();
            std::memcpy(domainAddress, domain.data(), domain.size());
        });
}

int VanticServicePort::domainAddressSerialNumberWrite(const uint8_t* serialNumber, const uint8_t* domainAddress)
{
    return operate<DomainAddressSerialNumberWrite>(
        {{serialNumber, "serial number"}, {domainAddress, "domain address"}},
        [&](DomainAddressSerialNumberWrite& service) {
            service.run(bytesOf(serialNumber, SerialNumberLength), bytesOf(domainAddress, SerialNumberLength), true);
        });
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
