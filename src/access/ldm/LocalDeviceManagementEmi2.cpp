#include "access/ldm/LocalDeviceManagementEmi2.h"

#include "access/core/AccessPortException.h"
#include "access/core/KnxPacket.h"
#include "access/core/KnxPort.h"
#include "access/core/TelegramWaitPolicy.h"
#include "access/core/TransportPacket.h"
#include "access/ldm/details/BigEndianValue.h"
#include "connector/ScopedQueueConnectorRxQueue.h"
#include "connector/WaitPacket.h"
#include "knx/ApplicationPayloads.h"
#include "knx/GenericTelegram.h"
#include "knx/MemoryAddress.h"
#include "knx/NullFormatter.h"
#include "knx/emi2/A_PDU_Scaffold.h"
#include "knx/emi2/GenericTControlFrame.h"
#include "knx/emi2/GenericTDataFrame.h"
#include "knx/emi2/PEI_Identify_Con.h"
#include "knx/emi2/PEI_Identify_Req.h"
#include "knx/emi2/PEI_Switch_Req.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

#include <type_traits>

namespace tarvo::access {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("knx.access.LocalDeviceManagementEmi2");
    return instance;
}

template <std::uint8_t Code>
using TControl = knx::GenericTelegram<knx::emi2::GenericTControlFrame, Code, false, true>;
template <std::uint8_t Code>
using TData = knx::GenericTelegram<knx::emi2::GenericTDataFrame, Code, false, true>;

using TConnectReq = TControl<0x43>;
using TConnectCon = TControl<0x86>;
using TDisconnectReq = TControl<0x44>;
using TDisconnectCon = TControl<0x88>;
using TDataConnectedReq = TData<0x41>;
using TDataConnectedCon = TData<0x8E>;
using TDataConnectedInd = TData<0x89>;
using ResetInd = knx::GenericTelegram<knx::BaseTelegramFormatter, 0xC0, true, true>;

using Restart = knx::emi2::A_PDU_Scaffold<knx::NullFormatter, 0x380>;
using DeviceDescriptorRead = knx::emi2::A_GenericDeviceDescriptor_PDU_Scaffold<knx::NullFormatter, 0x300>;
using DeviceDescriptorResponse =
    knx::emi2::A_GenericDeviceDescriptor_PDU_Scaffold<knx::DeviceDescriptorType0_Formatter, 0x340>;
using PropertyValueRead = knx::emi2::A_PDU_Scaffold<knx::PropertyValue_Read_Formatter, 0x3D5>;
using PropertyValueResponse = knx::emi2::A_PDU_Scaffold<knx::PropertyValue_Data_Formatter, 0x3D6>;
using PropertyValueWrite = knx::emi2::A_PDU_Scaffold<knx::PropertyValue_Data_Formatter, 0x3D7>;
using MemoryRead = knx::emi2::A_GenericMemory_PDU_Scaffold<knx::Memory_Read_Formatter, 0x200>;
using MemoryResponse = knx::emi2::A_GenericMemory_PDU_Scaffold<knx::Memory_Data_Formatter, 0x240>;
using MemoryWrite = knx::emi2::A_GenericMemory_PDU_Scaffold<knx::Memory_Data_Formatter, 0x280>;

constexpr unsigned long kAnswerTimeout = 1000;
constexpr unsigned long kResetIndTimeout = 50;
constexpr unsigned long kRestartTimeout = 5500;
constexpr std::uint8_t kTransportResetInd = 0xA0;

constexpr unsigned int kLayerLink = 1;
constexpr unsigned int kLayerBusmonitor = 2;

// Device object (index 0) and the load state control of an object.
constexpr std::uint8_t kDeviceObject = 0;
constexpr std::uint8_t kPidSerialNumber = 11;
constexpr std::uint8_t kPidManufacturerId = 12;
constexpr std::uint8_t kPidLoadStateControl = 5;
constexpr std::size_t kLoadControlOctets = 10;
constexpr std::uint8_t kAddressTableObject = 1;
constexpr std::uint8_t kLoadEventStart = 1;
constexpr std::uint8_t kLoadEventComplete = 2;
constexpr std::uint8_t kStateLoaded = 1;
constexpr std::uint8_t kStateLoading = 2;

// Refusals shared by a read and a write.
constexpr const char* kNoPlDomainAddress = "PL domain address is not supported in EMI2";
constexpr const char* kNoRfDomainAddress = "RF domain address is not supported in EMI2";
constexpr const char* kNoErrorFlags = "Error Flags are not supported in EMI2";
constexpr const char* kNoKnxnetIpIndividualAddress = "KNXNet/IP individual address is not supported in EMI2";
constexpr const char* kNoKnxnetIpAdditionalIndividualAddresses =
    "KNXNet/IP additional individual addresses is not supported in EMI2";
constexpr const char* kNoDeviceName = "Device name is not supported in EMI2";
constexpr const char* kNoProgrammingMode = "Programming mode is not supported in EMI2";

[[noreturn]] void unsupported(const char* text)
{
    throw UnsupportedLocalDeviceMgmtPropertyException(text);
}

/// Element 1 of the property.
template <class Payload>
void firstElement(Payload& payload, std::uint8_t objectIndex, std::uint8_t propertyId)
{
    payload.setObjectIndex(objectIndex);
    payload.setPropertyId(propertyId);
    payload.setNumberOfElements(1);
    payload.setStartIndex(1);
}

std::string loadStateFailure(std::uint8_t objectIndex, std::uint8_t loadEvent)
{
    return fmt::format("Set local load state failed (objectIndex={}, loadEvent={})", objectIndex, loadEvent);
}

} // namespace

LocalDeviceManagementEmi2::LocalDeviceManagementEmi2(KnxPort& port) : LocalDeviceManagement(port) {}

LocalDeviceManagementEmi2::~LocalDeviceManagementEmi2() = default;

// Transport connection

void LocalDeviceManagementEmi2::send(std::shared_ptr<KnxPacket> packet)
{
    getPort().send(std::move(packet));
}

void LocalDeviceManagementEmi2::send(knx::AbstractFormatter& telegram)
{
    auto packet = std::make_shared<KnxPacket>(static_cast<unsigned long>(telegram.size()));
    telegram.write(packet->getBuffer());
    send(std::move(packet));
}

std::shared_ptr<KnxPacket> LocalDeviceManagementEmi2::wait(knx::AbstractFormatter& expected, const std::string& text,
                                                           connector::Connector& queue, unsigned long timeoutMs)
{
    TelegramWaitPolicy policy(queue, expected);
    try
    {
        return connector::waitPacketWithPolicy<KnxPacket>(policy, timeoutMs);
    }
    catch (const Poco::TimeoutException&)
    {
        throw TelegramTimeoutException(text);
    }
}

namespace {

/// Waits on the queue for the telegram `Expected` (carrying the PDU, for the data telegrams).
template <class Expected>
std::shared_ptr<KnxPacket> awaitTelegram(LocalDeviceManagementEmi2& ldm, connector::Connector& queue, const char* text,
                                         std::shared_ptr<knx::emi2::Abstract_A_PDU> pdu = nullptr)
{
    Expected expected;
    if constexpr (std::is_base_of_v<knx::emi2::GenericTDataFrame, Expected>)
        expected.setAPDUFormatter(std::move(pdu));
    return ldm.wait(expected, text, queue, kAnswerTimeout);
}

} // namespace

std::shared_ptr<KnxPacket> LocalDeviceManagementEmi2::wait_T_Connect_Con(connector::Connector& queue)
{
    return awaitTelegram<TConnectCon>(*this, queue, "T_Connect.con");
}

std::shared_ptr<KnxPacket> LocalDeviceManagementEmi2::wait_T_Disconnect_Con(connector::Connector& queue)
{
    return awaitTelegram<TDisconnectCon>(*this, queue, "T_Disconnect.con");
}

std::shared_ptr<KnxPacket>
LocalDeviceManagementEmi2::wait_T_Data_Connected_Con(connector::Connector& queue,
                                                     std::shared_ptr<knx::emi2::Abstract_A_PDU> pdu)
{
    return awaitTelegram<TDataConnectedCon>(*this, queue, "T_Data_Connected.con", std::move(pdu));
}

std::shared_ptr<KnxPacket>
LocalDeviceManagementEmi2::wait_T_Data_Connected_Ind(connector::Connector& queue,
                                                     std::shared_ptr<knx::emi2::Abstract_A_PDU> pdu)
{
    return awaitTelegram<TDataConnectedInd>(*this, queue, "T_Data_Connected.ind", std::move(pdu));
}

void LocalDeviceManagementEmi2::send_T_Connect_Req()
{
    connector::ScopedQueueConnectorRxQueue queue(getPort());
    TConnectReq request;
    send(request);
    wait_T_Connect_Con(queue);
}

void LocalDeviceManagementEmi2::send_T_Disconnect_Req()
{
    connector::ScopedQueueConnectorRxQueue queue(getPort());
    TDisconnectReq request;
    send(request);
    wait_T_Disconnect_Con(queue);
}

void LocalDeviceManagementEmi2::send_T_Data_Connected_Req(std::shared_ptr<knx::emi2::Abstract_A_PDU> pdu)
{
    connector::ScopedQueueConnectorRxQueue queue(getPort());
    TDataConnectedReq request;
    request.setAPDUFormatter(pdu);
    send(request);
    wait_T_Data_Connected_Con(queue, std::move(pdu));
}

void LocalDeviceManagementEmi2::tryTDisconnect()
{
    try
    {
        send_T_Disconnect_Req();
    }
    catch (const Poco::Exception& e)
    {
        poco_warning(logger(), "Ignored: " + e.displayText());
    }
}

template <typename Steps>
void LocalDeviceManagementEmi2::connected(Steps steps)
{
    send_T_Connect_Req();
    try
    {
        steps();
    }
    catch (...)
    {
        // The interface would otherwise keep the connection open after the failure.
        tryTDisconnect();
        throw;
    }
    tryTDisconnect();
}

// Management services

namespace {

/// Sends the property request within an open connection and waits on `queue` (registered
/// before the request went out) for the response.
std::shared_ptr<PropertyValueResponse> propertyExchange(LocalDeviceManagementEmi2& ldm, connector::Connector& queue,
                                                        std::shared_ptr<knx::emi2::Abstract_A_PDU> request)
{
    ldm.send_T_Data_Connected_Req(std::move(request));
    auto response = std::make_shared<PropertyValueResponse>();
    ldm.wait_T_Data_Connected_Ind(queue, response);
    return response;
}

} // namespace

void LocalDeviceManagementEmi2::readProperty(std::uint8_t objectIndex, std::uint8_t propertyId,
                                             std::vector<std::uint8_t>& data)
{
    connector::ScopedQueueConnectorRxQueue queue(getPort());
    connected([&] {
        auto request = std::make_shared<PropertyValueRead>();
        firstElement(request->getPayload(), objectIndex, propertyId);
        data = propertyExchange(*this, queue, request)->getPayload().getData();
    });
}

void LocalDeviceManagementEmi2::writeProperty(std::uint8_t objectIndex, std::uint8_t propertyId,
                                              const std::vector<std::uint8_t>& data)
{
    connector::ScopedQueueConnectorRxQueue queue(getPort());
    connected([&] {
        auto request = std::make_shared<PropertyValueWrite>();
        firstElement(request->getPayload(), objectIndex, propertyId);
        request->getPayload().setData(data);
        // A response without elements is the interface refusing the value.
        if (propertyExchange(*this, queue, request)->getPayload().getNumberOfElements() == 0)
            throw WriteLocalDeviceMgmtException(
                fmt::format("Write local device property failed (objectIndex={}, propertyId={}): Negative response",
                            objectIndex, propertyId));
    });
}

void LocalDeviceManagementEmi2::writeLoadeState(std::uint8_t objectIndex, std::uint8_t loadEvent,
                                                std::uint8_t expectedState)
{
    connector::ScopedQueueConnectorRxQueue queue(getPort());
    auto request = std::make_shared<PropertyValueWrite>();
    firstElement(request->getPayload(), objectIndex, kPidLoadStateControl);
    std::vector<std::uint8_t> control(kLoadControlOctets, 0);
    control[0] = loadEvent;
    request->getPayload().setData(control);
    const auto response = propertyExchange(*this, queue, request);

    if (response->getPayload().getNumberOfElements() == 0)
        throw InvalidTelegramException(loadStateFailure(objectIndex, loadEvent) + ": Negative response");
    const std::vector<std::uint8_t>& state = response->getPayload().getData();
    if (state.empty())
        throw InvalidTelegramException(loadStateFailure(objectIndex, loadEvent) + ": No load state");
    if (state.size() != 1 || state[0] != expectedState)
        throw InvalidTelegramException(fmt::format("{}: Not expected load state (expected={}, get={})",
                                                   loadStateFailure(objectIndex, loadEvent), expectedState, state[0]));
}

void LocalDeviceManagementEmi2::readMemory(std::uint16_t address, std::uint8_t count, std::vector<std::uint8_t>& data)
{
    connector::ScopedQueueConnectorRxQueue queue(getPort());
    connected([&] {
        auto request = std::make_shared<MemoryRead>(count);
        request->getPayload().setAddress(address);
        send_T_Data_Connected_Req(request);
        auto response = std::make_shared<MemoryResponse>();
        wait_T_Data_Connected_Ind(queue, response);
        data = response->getPayload().getData();
        if (response->getApciData() == 0)
            throw InvalidTelegramException(fmt::format(
                "Read local device memory failed (address={}, size={}): Negative response (e.g. Memory access denied)",
                address, count));
    });
}

void LocalDeviceManagementEmi2::writeMemory(std::uint16_t address, const std::vector<std::uint8_t>& data,
                                            std::uint8_t objectIndex)
{
    const auto loadingNotCompleted = [&](const Poco::Exception& cause) {
        return WriteLocalDeviceMgmtException(
            fmt::format("Write local device memory failed (address={}, size={}): loading of object {} not "
                        "completed: {}",
                        address, data.size(), objectIndex, cause.displayText()));
    };
    connected([&] {
        writeLoadeState(objectIndex, kLoadEventStart, kStateLoading);
        // From here on the object is loading; no failure may leave it so unreported.
        try
        {
            auto request = std::make_shared<MemoryWrite>(static_cast<std::uint8_t>(data.size()));
            request->getPayload().setAddress(address);
            request->getPayload().setData(data);
            send_T_Data_Connected_Req(request);
        }
        catch (const Poco::Exception& failure)
        {
            try
            {
                // Loading ends here so that the object is not left loading; the caller learns
                // of the failed write.
                writeLoadeState(objectIndex, kLoadEventComplete, kStateLoaded);
            }
            catch (const Poco::Exception&)
            {
                throw loadingNotCompleted(failure);
            }
            throw;
        }
        try
        {
            writeLoadeState(objectIndex, kLoadEventComplete, kStateLoaded);
        }
        catch (const Poco::Exception& failure)
        {
            throw loadingNotCompleted(failure);
        }
    });
}

void LocalDeviceManagementEmi2::sendPeiSwitchRequest(unsigned int layer)
{
    knx::emi2::PEI_Switch_Req request;
    if (layer == kLayerLink)
        request.buildLinkLayerMode();
    else if (layer == kLayerBusmonitor)
        request.buildBusmonitorMode();
    else
        throw UnsupportedLayerException();
    send(request);
}

void LocalDeviceManagementEmi2::sendPeiIdentifyRequest()
{
    connector::ScopedQueueConnectorRxQueue queue(getPort());
    knx::emi2::PEI_Identify_Req request;
    send(request);
    knx::emi2::PEI_Identify_Con expected;
    wait(expected, "PEI_Identify.Con", queue, kAnswerTimeout);
}

// Interface operations

void LocalDeviceManagementEmi2::restart()
{
    connector::ScopedQueueConnectorRxQueue queue(getPort());
    poco_information(logger(), "restart ...");
    send_T_Connect_Req();
    bool confirmed = true;
    try
    {
        send_T_Data_Connected_Req(std::make_shared<Restart>());
    }
    catch (const TelegramTimeoutException&)
    {
        confirmed = false;
    }
    catch (...)
    {
        tryTDisconnect();
        throw;
    }
    try
    {
        ResetInd expected;
        wait(expected, "Reset_Ind", queue, kResetIndTimeout);
    }
    catch (const Poco::Exception&)
    {
        // Not every interface reports its reset this way.
    }
    if (confirmed)
    {
        try
        {
            connector::waitPacket(queue, kRestartTimeout, [](std::shared_ptr<connector::Packet> packet) {
                const auto raw = std::dynamic_pointer_cast<TransportPacket>(packet);
                return raw && !raw->getBuffer().empty() && raw->getBuffer().front() == kTransportResetInd;
            });
        }
        catch (const Poco::Exception&)
        {
            // The interface may come back without a raw reset frame.
        }
    }
    poco_information(logger(), "... restart DONE");
}

unsigned int LocalDeviceManagementEmi2::writeLayer(unsigned int layer)
{
    poco_information(logger(), "write Layer ...");
    sendPeiSwitchRequest(layer);
    sendPeiIdentifyRequest();
    poco_information(logger(), "... write Layer DONE");
    return layer;
}

unsigned int LocalDeviceManagementEmi2::readMaskVersion()
{
    connector::ScopedQueueConnectorRxQueue queue(getPort());
    unsigned int mask = 0;
    connected([&] {
        send_T_Data_Connected_Req(std::make_shared<DeviceDescriptorRead>());
        auto response = std::make_shared<DeviceDescriptorResponse>();
        wait_T_Data_Connected_Ind(queue, response);
        mask = response->getPayload().getMaskVersion();
    });
    return mask;
}

namespace {

/// A setting in the device's memory, at the address that its mask version gives.
struct MemoryCell
{
    int (*address)(unsigned int maskVersion);
    std::uint8_t width;
};

constexpr MemoryCell kIndividualAddressCell{&knx::MemoryAddress::getIndividualAddress, 2};
constexpr MemoryCell kAddressTableLengthCell{&knx::MemoryAddress::getAddressTableLength, 1};

std::uint16_t addressOf(LocalDeviceManagementEmi2& ldm, const MemoryCell& cell)
{
    return static_cast<std::uint16_t>(cell.address(ldm.getPort().getMaskVersion()));
}

unsigned int readCell(LocalDeviceManagementEmi2& ldm, const MemoryCell& cell)
{
    std::vector<std::uint8_t> data;
    ldm.readMemory(addressOf(ldm, cell), cell.width, data);
    return BigEndianValue::decode(data, cell.width);
}

/// Within the loading of the address table object.
void writeCell(LocalDeviceManagementEmi2& ldm, const MemoryCell& cell, unsigned int value)
{
    ldm.writeMemory(addressOf(ldm, cell), BigEndianValue::encode(value, cell.width), kAddressTableObject);
}

} // namespace

void LocalDeviceManagementEmi2::writeIndividualAddress(unsigned int address)
{
    writeCell(*this, kIndividualAddressCell, address);
    validateIndividualAddress(address, "Individual address was not written");
}

unsigned int LocalDeviceManagementEmi2::readIndividualAddress()
{
    return readCell(*this, kIndividualAddressCell);
}

void LocalDeviceManagementEmi2::writeAddressTableLength(unsigned int length)
{
    writeCell(*this, kAddressTableLengthCell, length);
    validateAddressTableLength(length, "Address table length was not written");
}

unsigned int LocalDeviceManagementEmi2::readAddressTableLength()
{
    return readCell(*this, kAddressTableLengthCell);
}

void LocalDeviceManagementEmi2::writeSerialNumber(const std::vector<std::uint8_t>& serialNumber)
{
    writeProperty(kDeviceObject, kPidSerialNumber, serialNumber);
    validateSerialNumber(serialNumber, "Serial number was not written");
}

void LocalDeviceManagementEmi2::readSerialNumber(std::vector<std::uint8_t>& serialNumber)
{
    readProperty(kDeviceObject, kPidSerialNumber, serialNumber);
}

void LocalDeviceManagementEmi2::writeManufacturerId(unsigned short id)
{
    writeProperty(kDeviceObject, kPidManufacturerId, BigEndianValue::encode(id, 2));
    validateManufacturerId(id, "Manufacturer id was not written");
}

unsigned short LocalDeviceManagementEmi2::readManufacturerId()
{
    std::vector<std::uint8_t> data;
    readProperty(kDeviceObject, kPidManufacturerId, data);
    return static_cast<unsigned short>(BigEndianValue::decode(data, 2));
}

// Settings an EMI2 interface does not have

unsigned int LocalDeviceManagementEmi2::readLayer()
{
    unsupported("Read layer is not supported in EMI2");
}

unsigned int LocalDeviceManagementEmi2::readSupportedLayers()
{
    unsupported("Read supported layers is not supported in EMI2");
}

unsigned int LocalDeviceManagementEmi2::readMediaTypes()
{
    unsupported("Media types is not supported in EMI2");
}

void LocalDeviceManagementEmi2::writePlDomainAddress(unsigned int)
{
    unsupported(kNoPlDomainAddress);
}

unsigned int LocalDeviceManagementEmi2::readPlDomainAddress()
{
    unsupported(kNoPlDomainAddress);
}

void LocalDeviceManagementEmi2::writeRfDomainAddress(const std::vector<std::uint8_t>&)
{
    unsupported(kNoRfDomainAddress);
}

void LocalDeviceManagementEmi2::readRfDomainAddress(std::vector<std::uint8_t>&)
{
    unsupported(kNoRfDomainAddress);
}

void LocalDeviceManagementEmi2::writeErrorFlags(unsigned int)
{
    unsupported(kNoErrorFlags);
}

unsigned int LocalDeviceManagementEmi2::readErrorFlags()
{
    unsupported(kNoErrorFlags);
}

void LocalDeviceManagementEmi2::writeIndividualAddressKnxNetIp(unsigned short)
{
    unsupported(kNoKnxnetIpIndividualAddress);
}

unsigned short LocalDeviceManagementEmi2::readIndividualAddressKnxNetIp()
{
    unsupported(kNoKnxnetIpIndividualAddress);
}

void LocalDeviceManagementEmi2::writeAdditionalIndividualAddresses(const std::vector<unsigned short>&)
{
    unsupported(kNoKnxnetIpAdditionalIndividualAddresses);
}

void LocalDeviceManagementEmi2::readAdditionalIndividualAddresses(std::vector<unsigned short>&)
{
    unsupported(kNoKnxnetIpAdditionalIndividualAddresses);
}

void LocalDeviceManagementEmi2::writeAdditionalIndividualAddress(unsigned short, unsigned short)
{
    unsupported(kNoKnxnetIpAdditionalIndividualAddresses);
}

void LocalDeviceManagementEmi2::readMacAddress(std::vector<std::uint8_t>&)
{
    unsupported("MAC address is not supported in EMI2");
}

void LocalDeviceManagementEmi2::writeDeviceName(const std::string&)
{
    unsupported(kNoDeviceName);
}

void LocalDeviceManagementEmi2::readDeviceName(std::string&)
{
    unsupported(kNoDeviceName);
}

void LocalDeviceManagementEmi2::writeProgrammingMode(bool)
{
    unsupported(kNoProgrammingMode);
}

bool LocalDeviceManagementEmi2::readProgrammingMode()
{
    unsupported(kNoProgrammingMode);
}

} // namespace tarvo::access
