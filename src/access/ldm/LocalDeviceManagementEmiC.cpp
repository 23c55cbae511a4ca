#include "access/ldm/LocalDeviceManagementEmiC.h"

#include "access/core/AccessPortException.h"
#include "access/core/KnxPacket.h"
#include "access/core/KnxPort.h"
#include "access/core/TelegramOneOfWaitPolicy.h"
#include "access/core/TelegramWaitPolicy.h"
#include "access/ldm/details/LayerCodeTable.h"
#include "connector/ScopedQueueConnectorRxQueue.h"
#include "connector/WaitPacket.h"
#include "knx/GenericTelegram.h"
#include "knx/PropertyProgMode.h"
#include "knx/cemi/M_FuncPropReq.h"
#include "knx/cemi/M_FuncProp_Con.h"
#include "knx/cemi/M_Prop.h"
#include "utility/TextUtilities.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace tarvo::access {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("knx.access.LocalDeviceManagementEmiC");
    return instance;
}

constexpr unsigned long kAnswerTimeout = 1000;

using PropReadReq = knx::GenericTelegram<knx::cemi::M_Prop, 0xFC, false, true>;
using PropWriteReq = knx::GenericTelegram<knx::cemi::M_Prop, 0xF6, true, true>;
using PropReadCon = knx::GenericTelegram<knx::cemi::M_Prop, 0xFB, true, true>;
using PropWriteCon = knx::GenericTelegram<knx::cemi::M_Prop, 0xF5, false, true>;
using PropZeroCode = knx::GenericTelegram<knx::cemi::M_Prop, 0x00, true, true>;
/// Any property message with its data, whatever its code: for judging write confirmations.
using PropAnyCode = knx::GenericTelegram<knx::cemi::M_Prop, 0x00, true, false>;
using FuncPropCommandReq = knx::GenericTelegram<knx::cemi::M_FuncPropReq, 0xF8, false, true>;
using FuncPropStateReadReq = knx::GenericTelegram<knx::cemi::M_FuncPropReq, 0xF9, false, true>;
using FuncPropCon = knx::GenericTelegram<knx::cemi::M_FuncProp_Con, 0xFA, false, true>;

// Interface objects and properties.
constexpr std::uint16_t kDevice = 0;
constexpr std::uint16_t kCemiServer = 8;
constexpr std::uint16_t kKnxNetIp = 11;
constexpr std::uint8_t kPidSerialNumber = 11;
constexpr std::uint8_t kPidManufacturerId = 12;
constexpr std::uint8_t kPidErrorFlags = 53;
constexpr std::uint8_t kPidDeviceStatus = 54;
constexpr std::uint8_t kPidMaxApduLength = 56;
constexpr std::uint8_t kPidSubnetAddress = 57;
constexpr std::uint8_t kPidDeviceAddress = 58;
constexpr std::uint8_t kPidDomainAddress = 70;
constexpr std::uint8_t kPidRfDomainAddress = 82;
constexpr std::uint8_t kPidMaskVersion = 83;
constexpr std::uint8_t kPidMediumType = 51;
constexpr std::uint8_t kPidCommMode = 52;
constexpr std::uint8_t kPidSupportedCommModes = 64;
constexpr std::uint8_t kPidIpIndividualAddress = 52;
constexpr std::uint8_t kPidAdditionalAddresses = 53;
constexpr std::uint8_t kPidMacAddress = 64;
constexpr std::uint8_t kPidFriendlyName = 76;

constexpr std::size_t kDeviceNameLength = 30;
constexpr unsigned int kRfWorkaroundMask = 0x20F0;
constexpr unsigned int kCommModeNone = 0xFF;

/// Layer code and the cEMI communication mode that stands for it.
constexpr LayerCodePair kLayerModePairs[] = {
    {1, 0x00},
    {2, 0x01},
    {4, 0x02},
    {32, 0x06},
    {0x8000, 0xFF},
    {0x1000000, 0xF0},
};
constexpr LayerCodeTable kLayerModes(kLayerModePairs);

template <typename Telegram>
std::shared_ptr<KnxPacket> toPacket(Telegram& telegram)
{
    std::vector<std::uint8_t> bytes;
    telegram.write(bytes);
    return std::make_shared<KnxPacket>(bytes);
}

template <typename Telegram>
void setHeader(Telegram& telegram, std::uint16_t objectType, std::uint8_t instance, std::uint8_t propertyId)
{
    telegram.setObjectType(objectType);
    telegram.setObjectInstance(instance);
    telegram.setPropertyId(propertyId);
}

template <typename Telegram>
std::shared_ptr<KnxPacket> functionRequest(std::uint16_t objectType, std::uint8_t instance, std::uint8_t propertyId,
                                           const std::vector<std::uint8_t>& data)
{
    Telegram telegram;
    setHeader(telegram, objectType, instance, propertyId);
    telegram.setData(data);
    return toPacket(telegram);
}

void checkCount(unsigned int count)
{
    if (count > LocalDeviceManagementEmiC::MaxElements)
        throw Poco::InvalidArgumentException(
            fmt::format("{} elements do not fit a property telegram (at most {})", count,
                        LocalDeviceManagementEmiC::MaxElements));
}

/// The start index field of the property header holds 12 bits: a larger index would name
/// another element.
void checkStartIndex(unsigned int startIndex)
{
    if (startIndex > LocalDeviceManagementEmiC::MaxStartIndex)
        throw Poco::InvalidArgumentException(
            fmt::format("Start index {} does not fit a property telegram (at most {})", startIndex,
                        LocalDeviceManagementEmiC::MaxStartIndex));
}

/// Elements per chunk of an array operation; refuses sizes that would divide by zero or
/// make no progress.
unsigned int chunkElements(unsigned int elementSize)
{
    if (elementSize == 0 || elementSize > LocalDeviceManagementEmiC::MaxChunkOctets)
        throw Poco::InvalidArgumentException(
            fmt::format("Element size {} is not between 1 and {}", elementSize,
                        LocalDeviceManagementEmiC::MaxChunkOctets));
    return LocalDeviceManagementEmiC::MaxChunkOctets / elementSize;
}

/// Runs `step(start, n)` over elements 1 to `count` in chunks.
template <typename Step>
void forEachChunk(unsigned int count, unsigned int elementSize, Step step)
{
    const unsigned int chunk = chunkElements(elementSize);
    for (unsigned int start = 1; start <= count; start += chunk)
        step(start, std::min(chunk, count - start + 1));
}

/// Sends the request on the port with a private queue registered first and waits there.
template <typename Wait>
std::shared_ptr<KnxPacket> exchange(KnxPort& port, const std::shared_ptr<KnxPacket>& request, Wait wait)
{
    connector::ScopedQueueConnectorRxQueue queue(port);
    port.send(request);
    return wait(queue, kAnswerTimeout);
}

template <typename Policy>
std::shared_ptr<KnxPacket> waitWithText(Policy& policy, unsigned long timeout, const char* awaited)
{
    try
    {
        return connector::waitPacketWithPolicy<KnxPacket>(policy, timeout);
    }
    catch (const Poco::TimeoutException&)
    {
        throw TelegramTimeoutException(awaited);
    }
}

unsigned int word(const std::vector<std::uint8_t>& data)
{
    if (data.size() < 2)
        throw Poco::Exception("Buffer Overrun");
    return (static_cast<unsigned int>(data[0]) << 8) | data[1];
}

unsigned int octet(const std::vector<std::uint8_t>& data)
{
    if (data.empty())
        throw Poco::Exception("Buffer Overrun");
    return data[0];
}

std::vector<std::uint8_t> wordBytes(unsigned int value)
{
    return {static_cast<std::uint8_t>((value >> 8) & 0xFF), static_cast<std::uint8_t>(value & 0xFF)};
}

} // namespace

LocalDeviceManagementEmiC::LocalDeviceManagementEmiC(KnxPort& port) : LocalDeviceManagement(port) {}

LocalDeviceManagementEmiC::~LocalDeviceManagementEmiC() = default;

// Telegrams

std::shared_ptr<KnxPacket> LocalDeviceManagementEmiC::buildPropReadTelegram(std::uint16_t objectType,
                                                                            std::uint8_t instance,
                                                                            std::uint8_t propertyId,
                                                                            std::uint8_t count,
                                                                            std::uint16_t startIndex)
{
    checkCount(count);
    checkStartIndex(startIndex);
    PropReadReq telegram;
    setHeader(telegram, objectType, instance, propertyId);
    telegram.setNumberOfElements(count);
    telegram.setStartIndex(startIndex);
    return toPacket(telegram);
}

std::shared_ptr<KnxPacket> LocalDeviceManagementEmiC::buildPropWriteReqTelegram(
    std::uint16_t objectType, std::uint8_t instance, std::uint8_t propertyId, std::uint8_t count,
    std::uint16_t startIndex, const std::vector<std::uint8_t>& data)
{
    checkCount(count);
    checkStartIndex(startIndex);
    PropWriteReq telegram;
    setHeader(telegram, objectType, instance, propertyId);
    telegram.setNumberOfElements(count);
    telegram.setStartIndex(startIndex);
    telegram.setData(data);
    return toPacket(telegram);
}

std::shared_ptr<KnxPacket> LocalDeviceManagementEmiC::buildFuncPropCommandReqTelegram(
    std::uint16_t objectType, std::uint8_t instance, std::uint8_t propertyId, const std::vector<std::uint8_t>& data)
{
    return functionRequest<FuncPropCommandReq>(objectType, instance, propertyId, data);
}

std::shared_ptr<KnxPacket> LocalDeviceManagementEmiC::buildFuncPropStateReadReqTelegram(
    std::uint16_t objectType, std::uint8_t instance, std::uint8_t propertyId, const std::vector<std::uint8_t>& data)
{
    return functionRequest<FuncPropStateReadReq>(objectType, instance, propertyId, data);
}

// Waits and checks

std::shared_ptr<KnxPacket> LocalDeviceManagementEmiC::wait_PropRead_Con(connector::Connector& connector,
                                                                        unsigned long timeout)
{
    PropReadCon expected;
    TelegramWaitPolicy policy(connector, expected);
    return waitWithText(policy, timeout, "M_PropRead.Con");
}

std::shared_ptr<KnxPacket> LocalDeviceManagementEmiC::wait_PropWrite_Con(connector::Connector& connector,
                                                                         unsigned long timeout)
{
    PropWriteCon writeCon;
    PropReadCon readCon;
    PropZeroCode zeroCode;
    const std::vector<knx::AbstractFormatter*> expected{&writeCon, &readCon, &zeroCode};
    TelegramOneOfWaitPolicy policy(connector, expected);
    std::shared_ptr<KnxPacket> answer = waitWithText(policy, timeout, "M_PropWrite.Con");
    const std::uint8_t code = answer->getBuffer().empty() ? 0 : answer->getBuffer()[0];
    if (code == PropReadCon::MessageCode)
    {
        poco_warning(logger(), "LocalDeviceManagementEmiC::wait_PropWrite_Con(.): Workaround accept a M_PropRead_Con.");
    }
    else if (code == PropZeroCode::MessageCode)
    {
        poco_warning(logger(),
                     "LocalDeviceManagementEmiC::wait_PropWrite_Con(.): Workaround accept a telegram with message "
                     "code = 0.");
    }
    return answer;
}

std::shared_ptr<KnxPacket> LocalDeviceManagementEmiC::wait_FuncProp_Con(connector::Connector& connector,
                                                                        unsigned long timeout)
{
    FuncPropCon expected;
    TelegramWaitPolicy policy(connector, expected);
    return waitWithText(policy, timeout, "M_FuncPropCommand.Con");
}

void LocalDeviceManagementEmiC::validatePropReadCon(const std::shared_ptr<KnxPacket>& packet,
                                                    std::uint16_t objectType, std::uint8_t instance,
                                                    std::uint8_t propertyId, std::uint8_t count,
                                                    std::uint8_t elementSize, std::uint16_t startIndex,
                                                    std::vector<std::uint8_t>& data)
{
    const std::string failure = fmt::format("Read local device mgmt failed (ot={}, pid={})", objectType, propertyId);
    PropReadCon answer;
    bool readable = true;
    try
    {
        answer.read(packet->getBuffer());
    }
    catch (const Poco::Exception&)
    {
        readable = false;
    }
    if (readable && answer.isNegativeResponse() && answer.getMessageCode() == PropReadCon::MessageCode)
        throw InvalidTelegramException(fmt::format("{}: Negative response: {}", failure, answer.getErrorString()));
    const unsigned int expectedSize = static_cast<std::uint8_t>(count * elementSize);
    const bool matches = readable && answer.isValid() && answer.getObjectType() == objectType &&
                         answer.getObjectInstance() == instance && answer.getPropertyId() == propertyId &&
                         answer.getNumberOfElements() == count && answer.getStartIndex() == startIndex &&
                         (expectedSize == 0 || answer.getData().size() == expectedSize);
    if (!matches)
        throw InvalidTelegramException(failure);
    data = answer.getData();
}

void LocalDeviceManagementEmiC::validatePropWriteCon(const std::shared_ptr<KnxPacket>& packet,
                                                     std::uint16_t objectType, std::uint8_t instance,
                                                     std::uint8_t propertyId, std::uint16_t startIndex)
{
    PropAnyCode answer;
    answer.read(packet->getBuffer());
    // Every accepted form (write confirmation or the workaround forms) reports failure the
    // same way: no elements, the error code as first data octet.
    if (answer.isNegativeResponse())
        throw WriteLocalDeviceMgmtException("Negative response: " + answer.getErrorString());
    if (answer.getObjectType() != objectType || answer.getObjectInstance() != instance ||
        answer.getPropertyId() != propertyId || answer.getStartIndex() != (startIndex & 0x0FFF))
        throw WriteLocalDeviceMgmtException(
            fmt::format("Write local device mgmt failed (ot={}, pid={}): the confirmation answers ot={}, pid={}, "
                        "start index {}",
                        objectType, propertyId, answer.getObjectType(), answer.getPropertyId(),
                        answer.getStartIndex()));
}

void LocalDeviceManagementEmiC::validateFuncPropCon(const std::shared_ptr<KnxPacket>& packet,
                                                    std::uint16_t objectType, std::uint8_t instance,
                                                    std::uint8_t propertyId, std::uint8_t& returnCode,
                                                    std::vector<std::uint8_t>& data)
{
    FuncPropCon answer;
    bool readable = true;
    try
    {
        answer.read(packet->getBuffer());
    }
    catch (const Poco::Exception&)
    {
        readable = false;
    }
    if (!readable || !answer.isValid() || answer.getObjectType() != objectType ||
        answer.getObjectInstance() != instance || answer.getPropertyId() != propertyId)
        throw InvalidTelegramException(
            fmt::format("Local device mgmt failed (ot={}, pid={})", objectType, propertyId));
    returnCode = answer.getReturnCode();
    data = answer.getData();
}

// Generic property operations

void LocalDeviceManagementEmiC::readData(std::uint16_t objectType, std::uint8_t propertyId, std::uint8_t elementSize,
                                         std::vector<std::uint8_t>& data)
{
    const auto answer = exchange(getPort(), buildPropReadTelegram(objectType, 1, propertyId, 1, 1), &wait_PropRead_Con);
    validatePropReadCon(answer, objectType, 1, propertyId, 1, elementSize, 1, data);
}

void LocalDeviceManagementEmiC::readData(std::uint16_t objectType, std::uint8_t instance, std::uint8_t propertyId,
                                         std::uint8_t count, std::uint16_t startIndex, std::vector<std::uint8_t>& data)
{
    const auto answer = exchange(getPort(), buildPropReadTelegram(objectType, instance, propertyId, count, startIndex),
                                 &wait_PropRead_Con);
    validatePropReadCon(answer, objectType, instance, propertyId, count, 0, startIndex, data);
}

void LocalDeviceManagementEmiC::readSingleArrayData(std::uint16_t objectType, std::uint8_t propertyId,
                                                    std::uint8_t count, std::uint8_t elementSize,
                                                    std::uint16_t startIndex, std::vector<std::uint8_t>& data)
{
    const auto answer =
        exchange(getPort(), buildPropReadTelegram(objectType, 1, propertyId, count, startIndex), &wait_PropRead_Con);
    validatePropReadCon(answer, objectType, 1, propertyId, count, elementSize, startIndex, data);
}

void LocalDeviceManagementEmiC::readArrayData(std::uint16_t objectType, std::uint8_t propertyId, std::uint8_t count,
                                              std::uint8_t elementSize, std::vector<std::uint8_t>& data)
{
    std::vector<std::uint8_t> chunk;
    forEachChunk(count, elementSize, [&](unsigned int start, unsigned int n) {
        readSingleArrayData(objectType, propertyId, static_cast<std::uint8_t>(n), elementSize,
                            static_cast<std::uint16_t>(start), chunk);
        data.insert(data.end(), chunk.begin(), chunk.end());
    });
}

void LocalDeviceManagementEmiC::writeData(std::uint16_t objectType, std::uint8_t instance, std::uint8_t propertyId,
                                          std::uint8_t count, std::uint16_t startIndex,
                                          const std::vector<std::uint8_t>& data)
{
    const auto answer =
        exchange(getPort(), buildPropWriteReqTelegram(objectType, instance, propertyId, count, startIndex, data),
                 &wait_PropWrite_Con);
    validatePropWriteCon(answer, objectType, instance, propertyId, startIndex);
}

void LocalDeviceManagementEmiC::writeData(std::uint16_t objectType, std::uint8_t propertyId,
                                          const std::vector<std::uint8_t>& data)
{
    writeData(objectType, 1, propertyId, 1, 1, data);
}

void LocalDeviceManagementEmiC::writeData(std::uint16_t objectType, std::uint8_t propertyId, std::uint8_t value)
{
    writeData(objectType, propertyId, std::vector<std::uint8_t>{value});
}

void LocalDeviceManagementEmiC::writeSingleArrayData(std::uint16_t objectType, std::uint8_t propertyId,
                                                     std::uint8_t count, std::uint16_t startIndex,
                                                     const std::vector<std::uint8_t>& data)
{
    writeData(objectType, 1, propertyId, count, startIndex, data);
}

void LocalDeviceManagementEmiC::writeArrayData(std::uint16_t objectType, std::uint8_t propertyId, std::uint8_t count,
                                               std::uint8_t elementSize, const std::vector<std::uint8_t>& data)
{
    chunkElements(elementSize);
    const std::size_t needed = static_cast<std::size_t>(count) * elementSize;
    if (data.size() < needed)
        throw Poco::InvalidArgumentException(
            fmt::format("{} octets given for {} elements of {} octets", data.size(), count, elementSize));
    forEachChunk(count, elementSize, [&](unsigned int start, unsigned int n) {
        const auto first = data.begin() + static_cast<std::ptrdiff_t>((start - 1) * elementSize);
        writeSingleArrayData(objectType, propertyId, static_cast<std::uint8_t>(n), static_cast<std::uint16_t>(start),
                             std::vector<std::uint8_t>(first, first + static_cast<std::ptrdiff_t>(n * elementSize)));
    });
}

void LocalDeviceManagementEmiC::functionExchange(const std::shared_ptr<KnxPacket>& request, std::uint16_t objectType,
                                                 std::uint8_t instance, std::uint8_t propertyId,
                                                 std::uint8_t& returnCode, std::vector<std::uint8_t>& result)
{
    const auto answer = exchange(getPort(), request, &wait_FuncProp_Con);
    validateFuncPropCon(answer, objectType, instance, propertyId, returnCode, result);
}

void LocalDeviceManagementEmiC::writeFunction(std::uint16_t objectType, std::uint8_t instance,
                                              std::uint8_t propertyId, const std::vector<std::uint8_t>& data,
                                              std::uint8_t& returnCode, std::vector<std::uint8_t>& result)
{
    functionExchange(buildFuncPropCommandReqTelegram(objectType, instance, propertyId, data), objectType, instance,
                     propertyId, returnCode, result);
}

void LocalDeviceManagementEmiC::readFunction(std::uint16_t objectType, std::uint8_t instance, std::uint8_t propertyId,
                                             const std::vector<std::uint8_t>& data, std::uint8_t& returnCode,
                                             std::vector<std::uint8_t>& result)
{
    functionExchange(buildFuncPropStateReadReqTelegram(objectType, instance, propertyId, data), objectType, instance,
                     propertyId, returnCode, result);
}

// Value helpers

unsigned int LocalDeviceManagementEmiC::readOctet(std::uint16_t objectType, std::uint8_t propertyId)
{
    std::vector<std::uint8_t> data;
    readData(objectType, propertyId, 1, data);
    return octet(data);
}

unsigned int LocalDeviceManagementEmiC::readWord(std::uint16_t objectType, std::uint8_t propertyId)
{
    std::vector<std::uint8_t> data;
    readData(objectType, propertyId, 2, data);
    return word(data);
}

void LocalDeviceManagementEmiC::writeWord(std::uint16_t objectType, std::uint8_t propertyId, unsigned int value)
{
    writeData(objectType, propertyId, wordBytes(value));
}

// Layers

unsigned int LocalDeviceManagementEmiC::convertToEmiCLayer(unsigned int layer)
{
    return kLayerModes.toInterface(layer);
}

unsigned int LocalDeviceManagementEmiC::convertFromEmiCLayer(unsigned int mode)
{
    return kLayerModes.fromInterface(mode);
}

unsigned int LocalDeviceManagementEmiC::convertSupportedLayersFromEmiCSupportedLayer(unsigned int modes)
{
    return (modes & 0x7u) | ((modes & 0x8u) ? 32u : 0u);
}

unsigned int LocalDeviceManagementEmiC::writeLayer(unsigned int layer)
{
    const unsigned int mode = convertToEmiCLayer(layer);
    writeData(kCemiServer, kPidCommMode, static_cast<std::uint8_t>(mode));
    if (mode == kCommModeNone)
        return readLayer();
    validateLayer(layer, "Layer was not written");
    return layer;
}

unsigned int LocalDeviceManagementEmiC::readLayer()
{
    return convertFromEmiCLayer(readOctet(kCemiServer, kPidCommMode));
}

unsigned int LocalDeviceManagementEmiC::readSupportedLayers()
{
    return convertSupportedLayersFromEmiCSupportedLayer(readWord(kCemiServer, kPidSupportedCommModes));
}

unsigned int LocalDeviceManagementEmiC::readMaskVersion()
{
    return readWord(kDevice, kPidMaskVersion);
}

unsigned int LocalDeviceManagementEmiC::readMediaTypes()
{
    return readWord(kCemiServer, kPidMediumType);
}

// Addresses

void LocalDeviceManagementEmiC::writeIndividualAddress(unsigned int address)
{
    writeSubnetAddress((address >> 8) & 0xFF);
    writeDeviceAddress(address & 0xFF);
    validateIndividualAddress(address, "Individual address was not written");
}

unsigned int LocalDeviceManagementEmiC::readIndividualAddress()
{
    const unsigned int subnet = readSubnetAddress();
    return subnet * 256 + readDeviceAddress();
}

unsigned int LocalDeviceManagementEmiC::readSubnetAddress()
{
    return readOctet(kDevice, kPidSubnetAddress);
}

unsigned int LocalDeviceManagementEmiC::readDeviceAddress()
{
    return readOctet(kDevice, kPidDeviceAddress);
}

void LocalDeviceManagementEmiC::writeSubnetAddress(unsigned int address)
{
    writeData(kDevice, kPidSubnetAddress, static_cast<std::uint8_t>(address));
}

void LocalDeviceManagementEmiC::writeDeviceAddress(unsigned int address)
{
    writeData(kDevice, kPidDeviceAddress, static_cast<std::uint8_t>(address));
}

void LocalDeviceManagementEmiC::writePlDomainAddress(unsigned int address)
{
    writeWord(kDevice, kPidDomainAddress, address);
    validatePlDomainAddress(address, "PL domain address was not written");
}

unsigned int LocalDeviceManagementEmiC::readPlDomainAddress()
{
    return readWord(kDevice, kPidDomainAddress);
}

void LocalDeviceManagementEmiC::writeRfDomainAddress(const std::vector<std::uint8_t>& address)
{
    try
    {
        writeData(kDevice, kPidRfDomainAddress, address);
        validateRfDomainAddress(address, "Rf domain address was not written");
    }
    catch (const Poco::Exception&)
    {
        if (!tryWorkaroundWriteRfDomainAddress(address))
            throw;
    }
}

void LocalDeviceManagementEmiC::readRfDomainAddress(std::vector<std::uint8_t>& address)
{
    try
    {
        readData(kDevice, kPidRfDomainAddress, 6, address);
    }
    catch (const Poco::Exception&)
    {
        if (!tryWorkaroundReadRfDomainAddress(address))
            throw;
    }
}

bool LocalDeviceManagementEmiC::tryWorkaroundReadRfDomainAddress(std::vector<std::uint8_t>& address)
{
    try
    {
        // The port answers from its cache or reads through the manager, whose lock this thread
        // may take again.
        if (getPort().getMaskVersion() != kRfWorkaroundMask)
            return false;
        poco_warning(logger(), "Use workaround read RF domain address via PID_DOMAIN_ADDRESS.");
        readData(kDevice, kPidDomainAddress, 6, address);
        return true;
    }
    catch (const Poco::Exception&)
    {
        return false;
    }
}

bool LocalDeviceManagementEmiC::tryWorkaroundWriteRfDomainAddress(const std::vector<std::uint8_t>& address)
{
    try
    {
        if (getPort().getMaskVersion() != kRfWorkaroundMask)
            return false;
        poco_warning(logger(), "Use workaround write RF domain address via PID_DOMAIN_ADDRESS.");
        writeData(kDevice, kPidDomainAddress, address);
        validateRfDomainAddress(address, "Rf domain address was not written");
        return true;
    }
    catch (const Poco::Exception&)
    {
        return false;
    }
}

void LocalDeviceManagementEmiC::writeSerialNumber(const std::vector<std::uint8_t>& serialNumber)
{
    writeData(kDevice, kPidSerialNumber, serialNumber);
    validateSerialNumber(serialNumber, "Serial number was not written");
}

void LocalDeviceManagementEmiC::readSerialNumber(std::vector<std::uint8_t>& serialNumber)
{
    readData(kDevice, kPidSerialNumber, 6, serialNumber);
}

void LocalDeviceManagementEmiC::writeErrorFlags(unsigned int flags)
{
    writeData(kDevice, kPidErrorFlags, static_cast<std::uint8_t>(flags));
    validateErrorFlags(flags & 0xFF, "Error flags was not written");
}

unsigned int LocalDeviceManagementEmiC::readErrorFlags()
{
    return readOctet(kDevice, kPidErrorFlags);
}

void LocalDeviceManagementEmiC::writeAddressTableLength(unsigned int)
{
    throw UnsupportedLocalDeviceMgmtPropertyException("Address table length is not supported in cEMI");
}

unsigned int LocalDeviceManagementEmiC::readAddressTableLength()
{
    throw UnsupportedLocalDeviceMgmtPropertyException("Address table length is not supported in cEMI");
}

void LocalDeviceManagementEmiC::writeIndividualAddressKnxNetIp(unsigned short address)
{
    writeWord(kKnxNetIp, kPidIpIndividualAddress, address);
    validateIndividualAddressKnxNetIp(address, "Individual address was not written");
}

unsigned short LocalDeviceManagementEmiC::readIndividualAddressKnxNetIp()
{
    return static_cast<unsigned short>(readWord(kKnxNetIp, kPidIpIndividualAddress));
}

void LocalDeviceManagementEmiC::writeAdditionalIndividualAddresses(const std::vector<unsigned short>& addresses)
{
    std::vector<std::uint8_t> octets;
    octets.reserve(addresses.size() * 2);
    for (unsigned short address : addresses)
    {
        const auto bytes = wordBytes(address);
        octets.insert(octets.end(), bytes.begin(), bytes.end());
    }
    writeArrayData(kKnxNetIp, kPidAdditionalAddresses, static_cast<std::uint8_t>(addresses.size()), 2, octets);
    validateAdditionalIndividualAddresses(addresses, "Additional individual addresses was not written");
}

void LocalDeviceManagementEmiC::readAdditionalIndividualAddresses(std::vector<unsigned short>& addresses)
{
    std::vector<std::uint8_t> countElement;
    readSingleArrayData(kKnxNetIp, kPidAdditionalAddresses, 1, 2, 0, countElement);
    const auto count = static_cast<std::uint8_t>(word(countElement) & 0xFF);
    std::vector<std::uint8_t> octets;
    readArrayData(kKnxNetIp, kPidAdditionalAddresses, count, 2, octets);
    for (std::size_t i = 0; i + 1 < octets.size(); i += 2)
        addresses.push_back(static_cast<unsigned short>((octets[i] << 8) | octets[i + 1]));
}

void LocalDeviceManagementEmiC::writeAdditionalIndividualAddress(unsigned short index, unsigned short address)
{
    writeSingleArrayData(kKnxNetIp, kPidAdditionalAddresses, 1, static_cast<std::uint16_t>(index + 1),
                         wordBytes(address));
}

void LocalDeviceManagementEmiC::readMacAddress(std::vector<std::uint8_t>& address)
{
    readData(kKnxNetIp, kPidMacAddress, 6, address);
}

// Device name

void LocalDeviceManagementEmiC::writeDeviceName(const std::string& name)
{
    const std::string converted = utility::utf8ToLatin1(name);
    std::vector<std::uint8_t> octets(kDeviceNameLength, 0);
    std::copy_n(converted.begin(), std::min(converted.size(), kDeviceNameLength), octets.begin());
    writeArrayData(kKnxNetIp, kPidFriendlyName, kDeviceNameLength, 1, octets);
    validateDeviceName(name, "Device name was not written");
}

void LocalDeviceManagementEmiC::readDeviceName(std::string& name)
{
    std::vector<std::uint8_t> octets;
    readArrayData(kKnxNetIp, kPidFriendlyName, kDeviceNameLength, 1, octets);
    const auto end = std::find(octets.begin(), octets.end(), 0);
    name = utility::latin1ToUtf8(std::string(octets.begin(), end));
}

// Device status and identity

unsigned int LocalDeviceManagementEmiC::readDeviceStatus()
{
    return readOctet(kDevice, kPidDeviceStatus);
}

void LocalDeviceManagementEmiC::writeDeviceStatus(unsigned int status)
{
    writeData(kDevice, kPidDeviceStatus, static_cast<std::uint8_t>(status));
    validateDeviceStatus(status, "Device status was not written");
}

unsigned int LocalDeviceManagementEmiC::validateDeviceStatus(unsigned int status, const std::string& failure)
{
    const unsigned int readBack = readDeviceStatus();
    if (readBack != (status & 0xFF))
        throw WriteLocalDeviceMgmtException(failure);
    return readBack;
}

void LocalDeviceManagementEmiC::writeProgrammingMode(bool on)
{
    const auto status = static_cast<unsigned char>(readDeviceStatus());
    writeDeviceStatus(knx::PropertyProgMode::build(status, on));
}

bool LocalDeviceManagementEmiC::readProgrammingMode()
{
    return knx::PropertyProgMode::isProgrammingModeOn(static_cast<unsigned char>(readDeviceStatus()));
}

void LocalDeviceManagementEmiC::writeManufacturerId(unsigned short id)
{
    writeWord(kDevice, kPidManufacturerId, id);
    validateManufacturerId(id, "Manufacturer id was not written");
}

unsigned short LocalDeviceManagementEmiC::readManufacturerId()
{
    return static_cast<unsigned short>(readWord(kDevice, kPidManufacturerId));
}

unsigned short LocalDeviceManagementEmiC::readMaxApduLength()
{
    return static_cast<unsigned short>(readWord(kDevice, kPidMaxApduLength));
}

} // namespace tarvo::access
