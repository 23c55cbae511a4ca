/*
 * Maps each interface operation to a memory cell, a property of the device object or a PEI
 * service. The individual address and the address table length are memory cells whose place
 * depends on the port's mask version, while the serial number and manufacturer id are properties.
 * Each of these writes is followed by a validate call, which is given the text for a failed check.
 * restart() handles its connection itself, because it does not close it after a successful
 * request. The remaining operations send nothing and end in unsupported().
 */
#include "access/ldm/LocalDeviceManagementEmi2.h"

#include "access/core/AccessPortException.h"
#include "access/core/KnxPort.h"
#include "access/core/TransportPacket.h"
#include "access/ldm/details/BigEndianValue.h"
#include "connector/ScopedQueueConnectorRxQueue.h"
#include "connector/WaitPacket.h"
#include "knx/ApplicationPayloads.h"
#include "knx/BaseTelegramFormatter.h"
#include "knx/GenericTelegram.h"
#include "knx/MemoryAddress.h"
#include "knx/NullFormatter.h"
#include "knx/emi2/A_GenericDeviceDescriptor_PDU_Scaffold.h"
#include "knx/emi2/A_PDU_Scaffold.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>

// The interface operations of an EMI2 interface, each made of the management services of
// LocalDeviceManagementEmi2Services.cpp, and the settings such an interface does not have.

namespace tarvo::access {

namespace {

using ResetInd = knx::GenericTelegram<knx::BaseTelegramFormatter, 0xC0, true, true>;
using Restart = ::A_PDU_Scaffold<knx::NullFormatter, 0x380>;
using DeviceDescriptorRead = knx::emi2::A_GenericDeviceDescriptor_PDU_Scaffold<knx::NullFormatter, 0x300>;
using DeviceDescriptorResponse =
    knx::emi2::A_GenericDeviceDescriptor_PDU_Scaffold<knx::DeviceDescriptorType0_Formatter, 0x340>;

constexpr unsigned long kResetIndTimeout = 50;
constexpr unsigned long kRestartTimeout = 5500;
constexpr std::uint8_t kTransportResetInd = 0xA0;

// Device object (index 0) and the address table object.
constexpr std::uint8_t kDeviceObject = 0;
constexpr std::uint8_t kPidSerialNumber = 11;
constexpr std::uint8_t kPidManufacturerId = 12;
constexpr std::uint8_t kAddressTableObject = 1;

// Refusals shared by a read and a write.
constexpr const char* kNoPlDomainAddress = "PL domain address is not supported in EMI2";
constexpr const char* kNoRfDomainAddress = "RF domain address is not supported in EMI2";
constexpr const char* kNoErrorFlags = "Error Flags are not supported in EMI2";
constexpr const char* kNoKnxnetIpIndividualAddress = "KNXNet/IP individual address is not supported in EMI2";
constexpr const char* kNoKnxnetIpAdditionalIndividualAddresses =
    "KNXNet/IP additional individual addresses is not supported in EMI2";
constexpr const char* kNoDeviceName = "Device name is not supported in EMI2";
constexpr const char* kNoProgrammingMode = "Programming mode is not supported in EMI2";

} // namespace

void LocalDeviceManagementEmi2::restart()
{
    // Registered before connecting, so a reset sign that arrives while the confirmation is still
    // awaited is found by the waits below.
    connector::ScopedQueueConnectorRxQueue queue(getPort());
    poco_information(logger(), "restart ...");
    // connected() would send a T_Disconnect after the request. Here none is sent when the request
    // was confirmed or its confirmation timed out; only other failures close the connection.
    send_T_Connect_Req();
    bool confirmed = true;
    try
    {
        send_T_Data_Connected_Req(std::make_shared<Restart>());
    }
    catch (const TelegramTimeoutException&)
    {
        // A missing confirmation does not fail the restart; it only means that the second, longer
        // wait is skipped.
        confirmed = false;
    }
    catch (...)
    {
        tryTDisconnect();
        throw;
    }
    // Neither this wait nor the next makes restart() fail when it times out. The caller therefore
    // gets no word on whether a reset was actually seen.
    try
    {
        ResetInd expected;
        wait(expected, "Reset_Ind", queue, kResetIndTimeout);
    }
    catch (const Poco::Exception&)
    {
        // Not every interface reports its reset this way.
    }
    // Depends on the confirmation alone, so this wait also runs when Reset_Ind was already seen.
    if (confirmed)
    {
        try
        {
            connector::waitPacket(queue, kRestartTimeout, [](std::shared_ptr<connector::Packet> packet) {
                const auto raw = std::dynamic_pointer_cast<TransportPacket>(packet);
                // The cast gives null for packets of another kind, and front() is undefined on an
                // empty buffer, so both tests must come before the comparison. A buffer that
                // begins with A0 ends the wait; one that begins with C0 does not.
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
    // The switch request has no answer of its own, so this exchange shows that the interface still
    // responds after it. It does not show which layer is active.
    sendPeiIdentifyRequest();
    poco_information(logger(), "... write Layer DONE");
    // The requested layer, not one read back; readLayer() is not available on this interface.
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
    // Reached only once a response was read. A failure leaves connected() as an exception, so the
    // initial 0 is never returned in its place.
    return mask;
}

namespace {

/// A setting in the device's memory, at the address that its mask version gives.
struct MemoryCell
{
    int (*address)(unsigned int maskVersion);
    // Octets in the cell: the count for a read and the encoded size for a write, so both
    // directions agree.
    std::uint8_t width;
};

constexpr MemoryCell kIndividualAddressCell{&knx::MemoryAddress::getIndividualAddress, 2};
constexpr MemoryCell kAddressTableLengthCell{&knx::MemoryAddress::getAddressTableLength, 1};

std::uint16_t addressOf(LocalDeviceManagementEmi2& ldm, const MemoryCell& cell)
{
    // The mask version is asked of the port at every access, not read here with readMaskVersion().
    // The result is narrowed to the 16 bits that the memory services take.
    return static_cast<std::uint16_t>(cell.address(ldm.getPort().getMaskVersion()));
}

unsigned int readCell(LocalDeviceManagementEmi2& ldm, const MemoryCell& cell)
{
    std::vector<std::uint8_t> data;
    ldm.readMemory(addressOf(ldm, cell), cell.width, data);
    // Most significant octet first: for the two-octet individual address, 11 05 gives 0x1105,
    // which is 4357.
    return BigEndianValue::decode(data, cell.width);
}

/// Within the loading of the address table object.
void writeCell(LocalDeviceManagementEmi2& ldm, const MemoryCell& cell, unsigned int value)
{
    // One call is a whole load cycle: connect, load event 1, memory write, load event 2,
    // disconnect. The individual address goes through the address table object as well, not only
    // the table length.
    ldm.writeMemory(addressOf(ldm, cell), BigEndianValue::encode(value, cell.width), kAddressTableObject);
}

} // namespace

void LocalDeviceManagementEmi2::writeIndividualAddress(unsigned int address)
{
    writeCell(*this, kIndividualAddressCell, address);
    // Runs after writeMemory has returned, so loading is completed and the disconnect has been
    // tried before the value is checked.
    validateIndividualAddress(address, "Individual address was not written");
}

unsigned int LocalDeviceManagementEmi2::readIndividualAddress()
{
    return readCell(*this, kIndividualAddressCell);
}

void LocalDeviceManagementEmi2::writeAddressTableLength(unsigned int length)
{
    // The cell is one octet wide, so a length can be at most 255.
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
    // writeProperty already throws when the response reports no element; this check finds a number
    // that was accepted but not stored.
    validateSerialNumber(serialNumber, "Serial number was not written");
}

void LocalDeviceManagementEmi2::readSerialNumber(std::vector<std::uint8_t>& serialNumber)
{
    readProperty(kDeviceObject, kPidSerialNumber, serialNumber);
}

void LocalDeviceManagementEmi2::writeManufacturerId(unsigned short id)
{
    // Two octets, so ids above 255, which the EMI1 variant refuses, can be written here. Id 300 is
    // sent as 01 2C.
    writeProperty(kDeviceObject, kPidManufacturerId, BigEndianValue::encode(id, 2));
    validateManufacturerId(id, "Manufacturer id was not written");
}

unsigned short LocalDeviceManagementEmi2::readManufacturerId()
{
    std::vector<std::uint8_t> data;
    readProperty(kDeviceObject, kPidManufacturerId, data);
    // Only two octets are decoded, so the cast loses nothing.
    return static_cast<unsigned short>(BigEndianValue::decode(data, 2));
}

// Settings an EMI2 interface does not have

unsigned int LocalDeviceManagementEmi2::readLayer()
{
    // There is no return after this call here or in the other methods with a result, so
    // unsupported() must not return.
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
    // The argument is not looked at, so every value is refused alike, and the read below gives the
    // same text.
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
    // The caller's vector is left as it was; it is not cleared to stand for an empty list.
    unsupported(kNoKnxnetIpAdditionalIndividualAddresses);
}

void LocalDeviceManagementEmi2::writeAdditionalIndividualAddress(unsigned short, unsigned short)
{
    // A single entry is refused with the same text as the whole list.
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
    // Refusing, and not returning false, keeps a caller from taking a missing setting for
    // programming mode being off.
    unsupported(kNoProgrammingMode);
}

} // namespace tarvo::access
