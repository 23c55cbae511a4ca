/*
 * Manages an EMI1 interface through its memory: a supported setting is a cell with an address and
 * a width. A read sends a get-value request and waits for the confirmation, which must name the
 * same address and length; a write sends a set-value request and waits for nothing. For that
 * reason the setting writers read the value back through the base class validators afterwards.
 * Layers are also translated to and from system state codes, and their write is tried again after
 * a failure. Settings without a cell are refused before anything is sent.
 */
#include "access/ldm/LocalDeviceManagementEmi1.h"

#include "access/core/AccessPortException.h"
#include "access/core/KnxPacket.h"
#include "access/core/KnxPort.h"
#include "access/core/TelegramWaitPolicy.h"
#include "access/ldm/details/BigEndianValue.h"
#include "access/ldm/details/LayerCodeTable.h"
#include "access/ldm/details/TelegramExchange.h"
#include "connector/ScopedQueueConnectorRxQueue.h"
#include "connector/WaitPacket.h"
#include "knx/GenericTelegram.h"
#include "knx/cemi/PC_Value.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

#include <chrono>
#include <thread>
#include <utility>

namespace tarvo::access {

namespace {

// The logger is looked up once, at the first call, and the reference is kept.
Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("knx.access.LocalDeviceManagementEmi1");
    return instance;
}

using PcSetValueReq = knx::GenericTelegram<knx::cemi::PC_Value, 0xA6, true, true>;
using PcGetValueReq = knx::GenericTelegram<knx::cemi::PC_Value, 0xAC, false, true>;
using PcGetValueCon = knx::GenericTelegram<knx::cemi::PC_Value, 0xAB, true, true>;

constexpr unsigned long kAnswerTimeout = 1000;
// Counts the first attempt too, so there is one retry.
constexpr int kLayerAttempts = 2;
constexpr std::chrono::milliseconds kLayerRetryPause{50};

/// Layer code and the system state that stands for it at 0x0060.
constexpr LayerCodePair kSystemStatePairs[] = {
    {1, 0x12},
    {2, 0x90},
    {8, 0x96},
    {16, 0x1E},
};
// Serves both directions, so that layer 2, written as 0x90, reads back as 2.
constexpr LayerCodeTable kSystemStates(kSystemStatePairs);

// Refusals shared by a read and a write.
constexpr const char* kNoRfDomainAddress = "RF domain address is not supported in EMI1";
constexpr const char* kNoSerialNumber = "Serial Number is not supported in EMI1";
constexpr const char* kNoKnxnetIpIndividualAddress = "KNXNet/IP individual address is not supported in EMI1";
constexpr const char* kNoKnxnetIpAdditionalIndividualAddresses =
    "KNXNet/IP additional individual addresses is not supported in EMI1";
constexpr const char* kNoProgrammingMode = "Programming mode is not supported in EMI1";

/// One setting of the interface's memory map (values high octet first).
struct Cell
{
    std::uint16_t address;
    // In octets; a read asks for this length, and an answer of another length is rejected.
    std::uint8_t width;
};

constexpr Cell kLayer{0x0060, 1};
constexpr Cell kMaskVersion{0x004E, 2};
constexpr Cell kIndividualAddress{0x0117, 2};
constexpr Cell kPlDomainAddress{0x0102, 2};
constexpr Cell kErrorFlags{0x010D, 1};
constexpr Cell kAddressTableLength{0x0116, 1};
constexpr Cell kManufacturerId{0x0104, 1};

// Follows from the one-octet width of kManufacturerId; the two have to change together.
constexpr unsigned int kMaxOneOctetManufacturerId = 0xFF;

// Octets 11 05 from a two-octet cell give 0x1105. readData has already checked the number of
// octets, so decode gets exactly the cell's width.
unsigned int readCell(LocalDeviceManagementEmi1& ldm, const Cell& cell)
{
    return BigEndianValue::decode(ldm.readData(cell.address, cell.width), cell.width);
}

// Writing 0x1105 to kIndividualAddress sends the octets 11 05 for address 0x0117. Success is not
// checked here; the caller has to read the cell back.
void writeCell(LocalDeviceManagementEmi1& ldm, const Cell& cell, unsigned int value)
{
    ldm.writeData(cell.address, BigEndianValue::encode(value, cell.width));
}

} // namespace

LocalDeviceManagementEmi1::LocalDeviceManagementEmi1(KnxPort& port) : LocalDeviceManagement(port) {}

LocalDeviceManagementEmi1::~LocalDeviceManagementEmi1() = default;

// Telegrams

std::shared_ptr<KnxPacket> LocalDeviceManagementEmi1::buildPcGetValueTelegram(std::uint16_t address,
                                                                              std::uint8_t length)
{
    // A get request carries only the address and the length wanted; the octets themselves come in
    // the confirmation.
    PcGetValueReq telegram;
    telegram.setDataLength(length);
    telegram.setAddress(address);
    return TelegramExchange::toPacket(telegram);
}

std::shared_ptr<KnxPacket> LocalDeviceManagementEmi1::buildPcSetValueTelegram(std::uint16_t address,
                                                                              const std::vector<std::uint8_t>& data)
{
    PcSetValueReq telegram;
    telegram.setAddress(address);
    telegram.setData(data);
    return TelegramExchange::toPacket(telegram);
}

// Throws InvalidTelegramException for an answer that cannot be read, is not valid, or belongs to
// another address or length. The output is assigned only after all checks, so it keeps its old
// content on failure. The packet must not be null.
void LocalDeviceManagementEmi1::validatePcGetValueCon(const std::shared_ptr<KnxPacket>& packet, std::uint16_t address,
                                                      std::uint8_t length, std::vector<std::uint8_t>& data)
{
    PcGetValueCon answer;
    if (!TelegramExchange::readsInto(answer, *packet) || !answer.isValid() || answer.getAddress() != address ||
        answer.getData().size() != length)
        throw InvalidTelegramException();
    data = answer.getData();
}

// Memory exchanges

std::vector<std::uint8_t> LocalDeviceManagementEmi1::readData(std::uint16_t address, std::uint8_t length)
{
    // Set up before the request goes out, so that an answer arriving right after the send finds
    // the queue in place.
    connector::ScopedQueueConnectorRxQueue queue(getPort());
    getPort().send(buildPcGetValueTelegram(address, length));
    PcGetValueCon expected;
    // The expected telegram has no address or length set, so the wait cannot check them;
    // validatePcGetValueCon does that on the packet it returns.
    TelegramWaitPolicy policy(queue, expected);
    const auto answer = connector::waitPacketWithPolicy<KnxPacket>(policy, kAnswerTimeout);
    std::vector<std::uint8_t> data;
    validatePcGetValueCon(answer, address, length, data);
    return data;
}

void LocalDeviceManagementEmi1::writeData(std::uint16_t address, const std::vector<std::uint8_t>& data)
{
    // Returning means only that the request went to the port, not that the interface took the
    // value.
    getPort().send(buildPcSetValueTelegram(address, data));
}

// Layers

unsigned int LocalDeviceManagementEmi1::convertToEmi1Layer(unsigned int layer)
{
    return kSystemStates.toInterface(layer);
}

unsigned int LocalDeviceManagementEmi1::convertFromEmi1Layer(unsigned int value)
{
    return kSystemStates.fromInterface(value);
}

unsigned int LocalDeviceManagementEmi1::writeLayer(unsigned int layer)
{
    // Stands outside the try block, so an exception from the conversion goes straight to the
    // caller without a retry.
    const unsigned int state = convertToEmi1Layer(layer);
    // Has no end condition: the loop is left by the return after a confirmed write or by the
    // rethrow on the last attempt.
    for (int attempt = 1;; ++attempt)
    {
        try
        {
            writeCell(*this, kLayer, state);
            // Compares layer codes, not system states: for layer 2 the cell holds 0x90, and
            // readLayer has to turn that back into 2.
            validateLayer(layer, "Layer was not written");
            return layer;
        }
        catch (const Poco::Exception& e)
        {
            poco_warning(logger(), fmt::format("writeLayer, {}", e.displayText()));
            // Attempt 1 goes on to the pause and a second write; attempt 2 rethrows the exception
            // with its own type, so the caller sees the real cause.
            if (attempt == kLayerAttempts)
            {
                poco_error(logger(), "MaxLinkLayerRetries reached");
                throw;
            }
            poco_warning(logger(), "Retry writeLayer");
        }
        // sleep_for resumes after a signal until the whole pause has passed.
        std::this_thread::sleep_for(kLayerRetryPause);
    }
}

unsigned int LocalDeviceManagementEmi1::readLayer()
{
    // Translated back, so that the result can be compared with the layer given to writeLayer.
    return convertFromEmi1Layer(readCell(*this, kLayer));
}

unsigned int LocalDeviceManagementEmi1::readSupportedLayers()
{
    // Never returns, which is why no value follows; the same holds for the other refusing reads
    // that have a result.
    unsupported("Read supported layers is not supported in EMI1");
}

unsigned int LocalDeviceManagementEmi1::readMaskVersion()
{
    return readCell(*this, kMaskVersion);
}

unsigned int LocalDeviceManagementEmi1::readMediaTypes()
{
    unsupported("Media types is not supported in EMI1");
}

// Checked settings

void LocalDeviceManagementEmi1::writeIndividualAddress(unsigned int address)
{
    writeCell(*this, kIndividualAddress, address);
    // The two-octet cell cannot give back more than 0xFFFF, so a larger address never passes this
    // check.
    validateIndividualAddress(address, "Individual address was not written");
}

unsigned int LocalDeviceManagementEmi1::readIndividualAddress()
{
    return readCell(*this, kIndividualAddress);
}

void LocalDeviceManagementEmi1::writePlDomainAddress(unsigned int address)
{
    // Tried once only, unlike the layer: a difference on reading back goes straight to the caller.
    writeCell(*this, kPlDomainAddress, address);
    validatePlDomainAddress(address, "Domain address was not written");
}

unsigned int LocalDeviceManagementEmi1::readPlDomainAddress()
{
    return readCell(*this, kPlDomainAddress);
}

void LocalDeviceManagementEmi1::writeErrorFlags(unsigned int flags)
{
    writeCell(*this, kErrorFlags, flags);
    // The cell is one octet wide, so flags above 0xFF cannot pass the read-back.
    validateErrorFlags(flags, "Error flags was not written");
}

unsigned int LocalDeviceManagementEmi1::readErrorFlags()
{
    return readCell(*this, kErrorFlags);
}

void LocalDeviceManagementEmi1::writeAddressTableLength(unsigned int length)
{
    writeCell(*this, kAddressTableLength, length);
    // The length has one octet as well, which makes 255 the largest value that can be confirmed.
    validateAddressTableLength(length, "Address table length was not written");
}

unsigned int LocalDeviceManagementEmi1::readAddressTableLength()
{
    return readCell(*this, kAddressTableLength);
}

void LocalDeviceManagementEmi1::writeManufacturerId(unsigned short id)
{
    // Tested before the write, so a refused id leaves the interface's memory unchanged: 0xFF still
    // goes out, 0x100 does not.
    if (id > kMaxOneOctetManufacturerId)
        throw WriteLocalDeviceMgmtException("System 1 supports only one byte manufacturer id");
    writeCell(*this, kManufacturerId, id);
    validateManufacturerId(id, "Manufacturer id was not written");
}

unsigned short LocalDeviceManagementEmi1::readManufacturerId()
{
    // The cast loses nothing, as a one-octet cell yields at most 255.
    return static_cast<unsigned short>(readCell(*this, kManufacturerId));
}

// Settings an EMI1 interface does not have

void LocalDeviceManagementEmi1::writeRfDomainAddress(const std::vector<std::uint8_t>&)
{
    unsupported(kNoRfDomainAddress);
}

void LocalDeviceManagementEmi1::readRfDomainAddress(std::vector<std::uint8_t>&)
{
    // The caller's vector is left as it was.
    unsupported(kNoRfDomainAddress);
}

void LocalDeviceManagementEmi1::writeSerialNumber(const std::vector<std::uint8_t>&)
{
    unsupported(kNoSerialNumber);
}

void LocalDeviceManagementEmi1::readSerialNumber(std::vector<std::uint8_t>&)
{
    unsupported(kNoSerialNumber);
}

void LocalDeviceManagementEmi1::writeIndividualAddressKnxNetIp(unsigned short)
{
    unsupported(kNoKnxnetIpIndividualAddress);
}

unsigned short LocalDeviceManagementEmi1::readIndividualAddressKnxNetIp()
{
    unsupported(kNoKnxnetIpIndividualAddress);
}

void LocalDeviceManagementEmi1::writeAdditionalIndividualAddresses(const std::vector<unsigned short>&)
{
    unsupported(kNoKnxnetIpAdditionalIndividualAddresses);
}

void LocalDeviceManagementEmi1::readAdditionalIndividualAddresses(std::vector<unsigned short>&)
{
    unsupported(kNoKnxnetIpAdditionalIndividualAddresses);
}

void LocalDeviceManagementEmi1::writeAdditionalIndividualAddress(unsigned short, unsigned short)
{
    // Index and address are ignored, as no value of either could be stored.
    unsupported(kNoKnxnetIpAdditionalIndividualAddresses);
}

void LocalDeviceManagementEmi1::readMacAddress(std::vector<std::uint8_t>&)
{
    unsupported("MAC address is not supported in EMI1");
}

void LocalDeviceManagementEmi1::writeDeviceName(const std::string&)
{
    unsupported("Device name  is not supported in EMI1");
}

void LocalDeviceManagementEmi1::readDeviceName(std::string&)
{
    // Throws without touching the string, so the caller must not take its content for a device
    // name.
    unsupported("Device name is not supported in EMI1");
}

void LocalDeviceManagementEmi1::writeProgrammingMode(bool)
{
    unsupported(kNoProgrammingMode);
}

bool LocalDeviceManagementEmi1::readProgrammingMode()
{
    // An exception instead of false lets the caller tell a mode that is not offered from one that
    // is off.
    unsupported(kNoProgrammingMode);
}

} // namespace tarvo::access
