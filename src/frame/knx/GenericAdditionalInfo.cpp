/*
 * Reads, writes and renders one additional information block, laid out as a type octet, a length
 * octet and the info. Rendering looks the type up in a constant table, compares the length octet
 * with the length that row demands, and only then lets the row's function turn the raw octets into
 * text. The system-broadcast flag is passed along that path and changes the text of RF blocks
 * alone. An unlisted type or a wrong length still yields the type and length, with a placeholder
 * as the info's description.
 */
#include "frame/knx/GenericAdditionalInfo.h"

#include "frame/FrameCodec.h"
#include "utility/Lasting.h"
#include "utility/LoggerFormatter.h"
#include "utility/PropertyCollection.h"

#include <Poco/Exception.h>

#include <fmt/format.h>

namespace tarvo::frame::knx {

namespace {

const std::string& KeyName = utility::lastingText("frame.name");
const std::string& KeyProtocol = utility::lastingText("frame.protocol");
const std::string& KeyType = utility::lastingText("type");
const std::string& KeyTypeDescription = utility::lastingText("type:description");
const std::string& KeyLength = utility::lastingText("length");
const std::string& KeyInfo = utility::lastingText("info");
const std::string& KeyInfoDescription = utility::lastingText("info:description");
constexpr const char* Unknown = "<unknown>";
constexpr const char* Invalid = "<invalid>";

// Declared ahead because Describe takes an InfoType and InfoType in turn holds a Describe.
struct InfoType;
using Describe = std::string (*)(const InfoType& type, const std::uint8_t* info, std::uint8_t systemBroadcast);

/// One known type of block: its id, its name, the info length it must have, and how its info reads.
struct InfoType
{
    std::uint8_t id;
    const char* name;
    // Describers index the info without bounds checks, so this must cover every octet they read.
    std::uint8_t length;
    // Parsed at run time, so its placeholders must suit the arguments that the row's describer
    // passes.
    const char* format;
    Describe describe;
};

/// The info octets as one big-endian number in the type's format.
std::string number(const InfoType& type, const std::uint8_t* info, std::uint8_t)
{
    // Holds four octets at most, the longest length among the rows using this function. Info 01 02
    // gives 258, shown as "Ticks=00258" for type 4.
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < type.length; ++i)
        value = value << 8 | info[i];
    return fmt::format(fmt::runtime(type.format), value);
}

std::string octetPair(const InfoType& type, const std::uint8_t* info, std::uint8_t)
{
    return fmt::format(fmt::runtime(type.format), info[0], info[1]);
}

/// RF info (bit 1 battery good, bit 0 unidirectional), the six-octet address, which the
/// carrying frame's system-broadcast flag names (serial number or domain address), and the LFN.
std::string rf(const InfoType& type, const std::uint8_t* info, std::uint8_t systemBroadcast)
{
    const char* address = systemBroadcast == 0 ? "SN" : systemBroadcast == 1 ? "DO" : "DO/SN";
    // Octet 0 holds the status bits, octets 1 to 6 the address and octet 7 the LFN, which is
    // printed before the status.
    return fmt::format(fmt::runtime(type.format), address, utility::LoggerFormatter::toHex(info + 1, 6), info[7],
                       (info[0] & 0x02) != 0 ? "Ok" : "Weak", (info[0] & 0x01) != 0 ? "Uni" : "Bi");
}

/// The sequence number, then one letter per error bit that is set.
std::string busmonitorStatus(const InfoType& type, const std::uint8_t* info, std::uint8_t)
{
    // For 0x8A the low three bits give 2 and bits 7 and 3 are set, so the text is "Seq=2 F L".
    const auto flag = [&info](unsigned bit, const char* letter) { return (info[0] >> bit & 1u) != 0 ? letter : ""; };
    return fmt::format(fmt::runtime(type.format), info[0] & 0x07, flag(7, " F"), flag(6, " B"), flag(5, " P"),
                       flag(4, " O"), flag(3, " L"));
}

constexpr InfoType InfoTypes[] = {
    {1, "PL Info", 2, "PL DoA={:02X} {:02X}", octetPair},
    {2, "RF Info", 8, "{}={} LFN={} Bat={} Dir={}", rf},
    {3, "Busmonitor Status", 1, "Seq={}{}{}{}{}{}", busmonitorStatus},
    {4, "Relative Timestamp", 2, "Ticks={:05}", number},
    {5, "Time Delay", 4, "Counter={}", number},
    {6, "Extended Relative Timestamp", 4, "Ticks={:010}", number},
};

const InfoType* findType(std::uint8_t id)
{
    for (const InfoType& type : InfoTypes)
        if (type.id == id)
            return &type;
    return nullptr;
}

} // namespace

GenericAdditionalInfo::GenericAdditionalInfo()
    : AbstractProtocolFrame(InfoOctet, MaxInfoLength + 1)
{
}

GenericAdditionalInfo::GenericAdditionalInfo(std::uint8_t* data, std::size_t size, Mode mode)
    : AbstractProtocolFrame(data, size, mode)
{
}

GenericAdditionalInfo::~GenericAdditionalInfo() = default;

std::uint8_t GenericAdditionalInfo::getType() const
{
    return static_cast<std::uint8_t>(FrameCodec::readNumber(*this, Type));
}

void GenericAdditionalInfo::setType(std::uint8_t type)
{
    FrameCodec::writeNumber(*this, Type, type);
}

std::uint8_t GenericAdditionalInfo::getLength() const
{
    return static_cast<std::uint8_t>(FrameCodec::readNumber(*this, Length));
}

void GenericAdditionalInfo::setLength(std::uint8_t length)
{
    FrameCodec::writeNumber(*this, Length, length);
}

void GenericAdditionalInfo::setInfo(const Buffer& info)
{
    // Checked before any write, since the cast below would turn a size of 300 into 44.
    if (info.getSize() > MaxInfoLength)
        throw Poco::RangeException(
            fmt::format("Additional information block of {} octets; the length octet counts at most {}",
                        info.getSize(), MaxInfoLength));
    setLength(static_cast<std::uint8_t>(info.getSize()));
    setBuffer(InfoOctet, info);
}

Buffer GenericAdditionalInfo::getInfo(bool copy) const
{
    // The extent comes from the length octet, not from the block's size, so spare octets behind
    // the info are left out.
    const Buffer info = getBuffer(InfoOctet, getLength());
    return copy ? Buffer(info.getVector()) : info;
}

bool GenericAdditionalInfo::isValid() const
{
    // The first test keeps the length octet from being read in a block too short to have one. A
    // length of 8 needs 10 octets.
    return getSize() >= InfoOctet && getSize() >= InfoOctet + get(Length.octet);
}

void GenericAdditionalInfo::toPropertyCollection(utility::PropertyCollection& collection,
                                                 std::uint8_t systemBroadcast) const
{
    Buffer::toPropertyCollection(collection);
    collection.setProperty(KeyName, std::string("GenericAdditionalInfo"));
    collection.setProperty(KeyProtocol, std::string("knx"));
    const std::uint8_t id = getType();
    const InfoType* type = findType(id);
    collection.setProperty(KeyType, id);
    collection.setProperty(KeyTypeDescription, type != nullptr ? std::string(type->name) : Unknown);
    const std::uint8_t length = getLength();
    collection.setProperty(KeyLength, length);
    collection.setProperty(KeyInfo, std::string());
    if (type == nullptr)
        collection.setProperty(KeyInfoDescription, Unknown);
    else if (length != type->length)
        collection.setProperty(KeyInfoDescription, Invalid);
    else
        collection.setProperty(KeyInfoDescription, type->describe(*type, getInfo(false).getPointer(), systemBroadcast));
}

void GenericAdditionalInfo::toPropertyCollection(utility::PropertyCollection& collection) const
{
    // Without a carrying frame the flag is 255, so an RF address is labelled "DO/SN".
    toPropertyCollection(collection, UnknownBroadcast);
}

} // namespace tarvo::frame::knx
