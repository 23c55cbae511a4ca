// The telegram inspectors of the access-port facade: static members that read raw cEMI octets
// once into a telegram view and need no facade object.
#include "VanticAccess.h"

#include "VanticAccessLogger.h"
#include "VanticBoundary.h"
#include "access/core/AccessPortException.h"
#include "knx/BaseTelegramFormatter.h"
#include "knx/Buffer.h"
#include "knx/cemi/Frame.h"
#include "knx/cemi/RfAdditionalInfo.h"
#include "knx/cemi/TelegramView.h"

#include <Poco/Logger.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

using tarvo::knx::cemi::TelegramView;

namespace {

// The APCIs the inspectors ask for.
constexpr std::uint16_t GroupValueRead = 0x000;
constexpr std::uint16_t GroupValueResponse = 0x040;
constexpr std::uint16_t GroupValueWrite = 0x080;
constexpr std::uint16_t DataSecurity = 0x3F1;

/// An L_Data.con whose NPDU length octet exceeds what follows may carry flags in its high
/// nibble; a standard frame's length is its low nibble.
constexpr std::uint8_t MaxStandardNpduLength = tarvo::knx::cemi::Frame::MaxStandardNpduLength;
constexpr std::uint8_t StandardNpduLengthMask = 0x0F;

constexpr std::size_t SerialNumberLength = 6;

const char* const NoSerialNumber = "Unable to extract Serial Number from telegram";

/// Reads the octets into the telegram and tells whether it is valid; a null pointer or a
/// length of 0 throws as checkTelegramPointer does, octets too few for the fixed fields
/// throw the telegram model's failure.
bool readCemiTelegram(TelegramView& telegram, const unsigned char* octets, unsigned int length)
{
    checkTelegramPointer(octets, length);
    // Read in place: the view is only read from.
    telegram.read(tarvo::knx::Buffer(const_cast<unsigned char*>(octets), length));
    return telegram.isValid();
}

/// The APCI of a valid data telegram; none for a control telegram and for octets that do
/// not validate. Failures pass on.
std::optional<std::uint16_t> getTelegramApci(const unsigned char* octets, unsigned int length)
{
    TelegramView telegram;
    if (!readCemiTelegram(telegram, octets, length) || !telegram.isDataFrame())
        return std::nullopt;
    return telegram.getApci();
}

/// Whether the octets carry one of the APCIs; never fails.
bool hasApci(const unsigned char* octets, unsigned int length, std::initializer_list<std::uint16_t> apcis)
{
    bool found = false;
    VanticBoundary::silent([&] {
        const auto apci = getTelegramApci(octets, length);
        found = apci && std::find(apcis.begin(), apcis.end(), *apci) != apcis.end();
    });
    return found;
}

/// The NPDU length of a valid GroupValue_Response or _Write (null: octets that do not
/// validate), corrected for an L_Data.con shorter than it; fails for anything else and
/// for an NPDU length of 0.
std::uint8_t groupValueNpduLength(const TelegramView* telegram, unsigned int length)
{
    if (telegram == nullptr)
        throw tarvo::access::InvalidTelegramException("Unable to parse the KNX telegram");
    const std::uint16_t apci = telegram->getApci();
    if (!telegram->isDataFrame() || (apci != GroupValueResponse && apci != GroupValueWrite))
        throw tarvo::access::InvalidTelegramException("Not a Group Value Data Telegram");
    std::uint8_t npduLength = telegram->getNpduLength();
    if (npduLength > length && telegram->getMessageCode() == tarvo::knx::cemi::LDataCon &&
        npduLength > MaxStandardNpduLength && !telegram->isExtendedFrame())
        npduLength &= StandardNpduLengthMask;
    if (npduLength == 0)
        throw tarvo::access::InvalidTelegramException("NPDU length mismatch");
    return npduLength;
}

/// The status shape of the inspectors: checks each output pointer (by its name), reads the
/// octets and hands `take` the telegram, or null when the octets do not validate.
template <typename Take>
int inspect(const unsigned char* telegram, unsigned int length,
            std::initializer_list<std::pair<const void*, const char*>> outputs, Take&& take)
{
    return VanticBoundary::status([&] {
        for (const auto& [pointer, name] : outputs)
            VanticBoundary::checkPointer(pointer, name);
        TelegramView read;
        take(readCemiTelegram(read, telegram, length) ? &read : nullptr);
    });
}

} // namespace

int VanticAccess::getMessageCode(const unsigned char* telegram, unsigned int length, unsigned char* messageCode)
{
    return VanticBoundary::status([=] {
        VanticBoundary::checkPointer(messageCode, "message_code");
        checkTelegramPointer(telegram, length);
        tarvo::knx::BaseTelegramFormatter code;
        code.read(tarvo::knx::Buffer(const_cast<unsigned char*>(telegram), length));
        *messageCode = code.getMessageCode();
    });
}

int VanticAccess::getSrcAddress(const unsigned char* telegram, unsigned int length, unsigned short* address)
{
    return inspect(telegram, length, {{address, "address"}}, [address](const TelegramView* read) {
        if (read != nullptr)
            *address = read->getSrcAddress();
    });
}

int VanticAccess::getDestAddress(const unsigned char* telegram, unsigned int length, unsigned short* address)
{
    return inspect(telegram, length, {{address, "address"}}, [address](const TelegramView* read) {
        if (read != nullptr)
            *address = read->getDestAddress();
    });
}

int VanticAccess::getAPCI(const unsigned char* telegram, unsigned int length, unsigned short* apci)
{
    return inspect(telegram, length, {{apci, "apci"}},
                   [apci](const TelegramView* read) { *apci = read != nullptr ? read->getApci() : 0; });
}

bool VanticAccess::isGroup(const unsigned char* telegram, unsigned int length)
{
    return hasApci(telegram, length, {GroupValueRead, GroupValueResponse, GroupValueWrite});
}

bool VanticAccess::isGroupRead(const unsigned char* telegram, unsigned int length)
{
    return hasApci(telegram, length, {GroupValueRead});
}

bool VanticAccess::isGroupWrite(const unsigned char* telegram, unsigned int length)
{
    return hasApci(telegram, length, {GroupValueWrite});
}

bool VanticAccess::isGroupResponse(const unsigned char* telegram, unsigned int length)
{
    return hasApci(telegram, length, {GroupValueResponse});
}

bool VanticAccess::isDataSec(const unsigned char* telegram, unsigned int length)
{
    return hasApci(telegram, length, {DataSecurity});
}

int VanticAccess::getGroupData(const unsigned char* telegram, unsigned int length, unsigned char* data,
                               unsigned int* dataLength)
{
    return inspect(telegram, length, {{data, "data"}, {dataLength, "data_length"}}, [=](const TelegramView* read) {
        const std::uint8_t npduLength = groupValueNpduLength(read, length);
        const bool compressed = npduLength == 1;
        const unsigned int valueLength = compressed ? 1u : npduLength - 1u;
        if (valueLength > *dataLength)
        {
            poco_error(vanticAccessLogger(), fmt::format("GetGroupData Buffer Overflow :: Data Length: {} Buffer Length: {}",
                                             valueLength, *dataLength));
            throw tarvo::access::AccessPortException("GetGroupData: Buffer Overflow");
        }
        if (compressed)
        {
            data[0] = read->getDataByte();
        }
        else
        {
            const std::vector<std::uint8_t>& payload = read->getData();
            if (payload.size() < valueLength)
                throw tarvo::access::InvalidTelegramException("NPDU length mismatch");
            std::copy_n(payload.begin(), valueLength, data);
        }
        *dataLength = valueLength;
    });
}

int VanticAccess::isCompressedGroupData(const unsigned char* telegram, unsigned int length, bool* compressed)
{
    return inspect(telegram, length, {{compressed, "compressed"}}, [=](const TelegramView* read) {
        *compressed = groupValueNpduLength(read, length) == 1;
    });
}

int VanticAccess::getSerialNumber(const unsigned char* telegram, unsigned int length, unsigned char* serialNumber)
{
    return inspect(telegram, length, {{serialNumber, "serial_number"}}, [serialNumber](const TelegramView* read) {
        if (read == nullptr)
            return;
        if (read->getAdditionalInfoLength() == 0)
            throw tarvo::access::AccessPortException(
                fmt::format("{}: No RF additional info in the telegram.", NoSerialNumber));
        if (!read->isSystemBroadcast())
            throw tarvo::access::AccessPortException(
                fmt::format("{}: The AET (address extension type) is set to domain address", NoSerialNumber));
        std::vector<std::uint8_t> address;
        tarvo::knx::cemi::extractRfAddress(*read, address);
        if (address.empty())
            throw tarvo::access::AccessPortException(NoSerialNumber);
        if (address.size() != SerialNumberLength)
            throw tarvo::access::AccessPortException("Invalid Serial Number format");
        std::copy(address.begin(), address.end(), serialNumber);
    });
}

