/*
 * Describes the numbered server items of a Vexo device and renders their raw values as text. One
 * table holds, for each id, two names, a Kind that selects the rendering, and whether the item is
 * editable; every public method starts by finding the row. Rendering is strict about the value's
 * length and throws on a mismatch, and getInterpretedValue turns any such failure into a
 * hexadecimal dump. An id without a row is not an error: it gets a placeholder name, a hexadecimal
 * value and counts as not editable.
 */
#include "frame/vexo/VexoServerItem.h"

#include "knx/AddressFormatter.h"
#include "knx/CodeTable.h"
#include "utility/Lasting.h"
#include "utility/LoggerFormatter.h"

#include <Poco/DateTimeFormatter.h>
#include <Poco/Exception.h>
#include <Poco/Timestamp.h>
#include <fmt/format.h>

namespace tarvo::frame::vexo {

namespace {

using Value = std::vector<std::uint8_t>;
using knx::CodeName;
using knx::CodeSpan;

/// How a server item's value octets become display text.
enum class Kind : std::uint8_t
{
    Hex,      ///< any number of octets in hexadecimal
    Version,  ///< 1 octet: high nibble "." low nibble
    Number1,  ///< unsigned decimal of 1, 2 or 4 octets
    Number2,
    Number4,
    Switch,   ///< 1 octet: the zero text for 0, the one text otherwise
    Choice,   ///< 1 octet named by a table, "Unknown" otherwise
    Address,  ///< 2 octets: an individual address
    Text,     ///< every octet one character, zero octets included
    IPv4,     ///< 4 octets, dotted decimal
    Time,     ///< 4 octets: seconds since 1970-01-01 00:00:00 UTC
    Withheld, ///< the client key: never shown
};

constexpr CodeName BaudRates[] = {{1, "(1) B19200"}, {2, "(2) B115200 "}};
TARVO_KNX_ASCENDING_TABLE(BaudRates);
// The codes are single bits, 1, 2, 4 and 8, but the lookup compares the whole octet: a combination
// such as 6 has no row and shows as "Unknown".
constexpr CodeName IpAssignments[] = {{1, "(1) manually"}, {2, "(2) BootP"}, {4, "(4) DHCP"}, {8, "(8) AutoIP"}};
TARVO_KNX_ASCENDING_TABLE(IpAssignments);
// The codes are the characters themselves, so the rows are ordered by character value: 104, 109,
// 115, 120.
constexpr CodeName TimeUnits[] = {{'h', "(h) hours"}, {'m', "(m) minutes"}, {'s', "(s) seconds"}, {'x', "(x) milliseconds"}};
TARVO_KNX_ASCENDING_TABLE(TimeUnits);

// One row of the item table. The members after editable matter to one Kind each and keep their
// empty defaults for the others. The helpers below fill the row by position, so a change to the
// member order must be carried into them.
struct ServerItemRow
{
    unsigned int code;
    const char* name;
    const char* displayName;
    Kind kind;
    bool editable;
    const char* zeroText = nullptr; ///< Switch
    const char* oneText = nullptr;
    CodeSpan<CodeName> choices{};   ///< Choice
};

constexpr bool Editable = true;
constexpr bool Fixed = false;

// Leaves both switch texts null and the choices empty, so it must not be used with Kind::Switch or
// Kind::Choice; render would build a string from a null pointer for a switch. An item is fixed
// unless the row says otherwise.
constexpr ServerItemRow item(unsigned int id, const char* name, const char* displayName, Kind kind, bool editable = Fixed)
{
    return ServerItemRow{id, name, displayName, kind, editable};
}
constexpr ServerItemRow switchItem(unsigned int id, const char* name, const char* displayName, const char* zero,
                                   const char* one, bool editable)
{
    return ServerItemRow{id, name, displayName, Kind::Switch, editable, zero, one};
}
constexpr ServerItemRow enabledItem(unsigned int id, const char* name, const char* displayName, bool editable)
{
    return switchItem(id, name, displayName, "(0) Disabled", "(1) Enabled", editable);
}
// The two nulls only step over the switch texts to reach choices, the last member.
constexpr ServerItemRow choiceItem(unsigned int id, const char* name, const char* displayName,
                                   CodeSpan<CodeName> choices, bool editable)
{
    return ServerItemRow{id, name, displayName, Kind::Choice, editable, nullptr, nullptr, choices};
}

// In each row the first text is what getDescription returns and the second what
// getFormattedDescription returns. The Kind also fixes the accepted value length, so choosing
// Number1 for a two-octet item would make its value appear in hexadecimal.
constexpr ServerItemRow ServerItems[] = {
    item(1, "HardwareType", "Hardware Type", Kind::Hex),
    item(2, "HardwareVersion", "Hardware Version", Kind::Version),
    item(3, "FirmwareVersion", "Firmware Version", Kind::Version),
    item(4, "ManufactureCodeDevice", "Manufacture Code Device", Kind::Number2),
    item(5, "ManufactureCodeApp", "Manufacture Code App", Kind::Number2),
    item(6, "ApplicationId", "Application Id", Kind::Number2),
    item(7, "ApplicationVersion", "Application Version", Kind::Version),
    item(8, "SerialNumber", "Serial Number", Kind::Hex),
    item(9, "TimeSinceReset", "Time Since Reset", Kind::Number4),
    switchItem(10, "BusConnected", "Bus", "(0) Disconnectd", "(1) Connected", Fixed),
    item(11, "MaxBufferSize", "Max Buffer Size", Kind::Number2),
    item(12, "LengthOfDescriptionString", "Length Of Description String", Kind::Number2),
    choiceItem(13, "BaudrateItem", "Baudrate", BaudRates, Editable),
    item(14, "CurrentBufferSize", "Current Buffer Size", Kind::Number2, Editable),
    switchItem(15, "ProgrammingModeItem", "Programming Mode", "(0) On", "(1) Off", Editable),
    item(16, "BinaryProtocolVersion", "Binary Protocol Version", Kind::Version),
    enabledItem(17, "IndicationSetting", "Indication Setting", Editable),
    item(18, "WebServicesProtocolVersion", "Webservices Protocol Version", Kind::Version),
    item(19, "RestServiceProtocolVersion", "Restservice Protocol Version", Kind::Version),
    item(20, "IndividualAddress", "Individual Address", Kind::Address),
    item(21, "MacAddress", "MAC Address", Kind::Hex),
    enabledItem(22, "TunnellingEnabled", "Tunnelling", Editable),
    enabledItem(23, "VexoBinaryEnabled", "Vexo Binary", Editable),
    enabledItem(24, "VexoWebEnabled", "Vexo Web", Editable),
    enabledItem(25, "VexoRestEnabled", "Vexo Rest", Editable),
    enabledItem(26, "HttpFileEnabled", "Http File", Editable),
    enabledItem(27, "SearchRequestEnabled", "Search Request", Editable),
    enabledItem(28, "IsStructured", "Is Structured", Fixed),
    item(29, "MaxManagementClients", "Max Management Clients", Kind::Number1),
    item(30, "ConnectedManagementClients", "Connected Management Clients", Kind::Number1),
    item(31, "MaxTunnellingClients", "Max Tunnelling Clients", Kind::Number1),
    item(32, "ConnectedTunnellingClients", "Connected Tunnelling Clients", Kind::Number1),
    item(33, "MaxVexoUdpClients", "Max VexoUDP Clients", Kind::Number1),
    item(34, "ConnectedVexoUdpClients", "Connected VexoUDP Clients", Kind::Number1),
    item(35, "MaxVexoTcpClients", "Max VexoTCP Clients", Kind::Number1),
    item(36, "ConnectedVexoTcpClients", "Connected VexoTCP Clients", Kind::Number1),
    item(37, "DeviceFriendlyName", "Device Friendly Name", Kind::Text),
    item(38, "MaxDatapoints", "Max Datapoints", Kind::Number2),
    item(39, "ConfiguredDatapoints", "Configured Datapoints", Kind::Number2),
    item(40, "MaxParameterBytes", "Max Parameter Bytes", Kind::Number2),
    item(41, "DownloadCounter", "Download Counter", Kind::Number2),
    choiceItem(42, "IPAssignment", "IP Assignment", IpAssignments, Editable),
    item(43, "IPAddress", "IP Address", Kind::IPv4),
    item(44, "SubnetMask", "Subnet Mask", Kind::IPv4),
    item(45, "DefaultGateway", "Default Gateway", Kind::IPv4),
    choiceItem(46, "TimeSinceResetUnit", "Time Since Reset Unit", TimeUnits, Fixed),
    item(47, "SystemTime", "System Time", Kind::Time),
    item(48, "SystemTimezoneOffset", "System Timezone Offset", Kind::Number1),
    enabledItem(49, "MenuEnabled", "Menu", Editable),
    enabledItem(50, "SuspendEnabled", "Suspend", Editable),
    item(51, "RFDomainAddress", "RF Domain Address", Kind::Hex),
    item(52, "SupportedStatusFlags", "Supported Status Flags", Kind::Hex),
    item(53, "StatusFlags", "Status Flags", Kind::Hex),
    item(54, "ClientKey", "Client Key", Kind::Withheld),
    item(55, "ReceiveCounter", "Receive Counter", Kind::Hex),
    item(56, "SendCounter", "Send Counter", Kind::Hex),
    switchItem(57, "ApplicationRunning", "Application Running", "(0) Stopped", "(1) Running", Fixed),
};
TARVO_KNX_ASCENDING_TABLE(ServerItems);
// Adding or removing a row means changing this count as well.
static_assert(std::size(ServerItems) == 57, "server items 1 to 57");

constexpr const char* Unknown = "<unknown>";
const std::string& UnknownChoice = utility::lastingText("Unknown");

const ServerItemRow* find(unsigned int id)
{
    return knx::CodeTable::find(CodeSpan<ServerItemRow>(ServerItems), id);
}

/// One of the row's names, "<unknown>" for an id outside the table.
std::string nameOf(unsigned int id, const char* ServerItemRow::*name)
{
    // The member pointer picks which of the two names is read, so both public name methods share
    // one lookup and one fallback.
    const ServerItemRow* row = find(id);
    return row != nullptr ? std::string(row->*name) : Unknown;
}

/// The value as a big-endian unsigned number of exactly `octets` octets.
std::uint32_t toUnsigned(const Value& value, std::size_t octets)
{
    // The length must match exactly; shorter values are not padded and longer ones not cut. The
    // exception ends in the hexadecimal fallback of getInterpretedValue.
    if (value.size() != octets)
        throw Poco::Exception("Unexpected lenth", 0);
    std::uint32_t number = 0;
    // The first octet ends up highest: 0x12, 0x34 gives 0x12, then 0x1200 | 0x34 = 0x1234, which
    // is 4660. Four octets, the most any caller asks for, just fill the 32 bits.
    for (std::uint8_t octet : value)
        number = (number << 8) | octet;
    return number;
}

std::string toBoolText(const Value& value, const char* zeroText, const char* oneText)
{
    return toUnsigned(value, 1) == 0 ? zeroText : oneText;
}

// Renders a value by the Kind of its row. Throws when a kind with a fixed length gets another
// number of octets; Hex, Text and Withheld take any length, including none.
std::string render(const ServerItemRow& row, const Value& value)
{
    switch (row.kind)
    {
    case Kind::Hex:
        break;
    case Kind::Version:
    {
        // Each nibble is printed in decimal: 0x21 gives "2.1" and 0x1A gives "1.10".
        const std::uint32_t v = toUnsigned(value, 1);
        return fmt::format("{}.{}", v >> 4, v & 0x0F);
    }
    case Kind::Number1:
        return std::to_string(toUnsigned(value, 1));
    case Kind::Number2:
        return std::to_string(toUnsigned(value, 2));
    case Kind::Number4:
        return std::to_string(toUnsigned(value, 4));
    case Kind::Switch:
        return toBoolText(value, row.zeroText, row.oneText);
    case Kind::Choice:
        // Two different outcomes for odd input: one octet without a row gives "Unknown", while a
        // wrong number of octets throws and shows in hexadecimal.
        return knx::CodeTable::text(row.choices, toUnsigned(value, 1), UnknownChoice);
    case Kind::Address:
        return knx::AddressFormatter::formatIndividual(toUnsigned(value, 2));
    case Kind::Text:
        return std::string(value.begin(), value.end());
    case Kind::IPv4:
        // Called only for its length check; the number is dropped. Without it the four index
        // accesses below could run past the end of a short value.
        toUnsigned(value, 4);
        return fmt::format("{}.{}.{}.{}", value[0], value[1], value[2], value[3]);
    case Kind::Time:
        // The number is unsigned, so the top bit extends the range past 2038 instead of giving
        // dates before 1970. Four zero octets give "1970-01-01 00:00:00".
        return Poco::DateTimeFormatter::format(Poco::Timestamp::fromEpochTime(toUnsigned(value, 4)),
                                               "%Y-%m-%d %H:%M:%S");
    // Returns without checking the length: an exception here would lead to the fallback in
    // getInterpretedValue, which prints the octets. A change to this case must keep it from
    // throwing or reaching the hexadecimal return below.
    case Kind::Withheld:
        return std::string();
    }
    // Only Kind::Hex gets here, by its break; the other cases return on their own. A new Kind
    // without a case would also end here.
    return utility::LoggerFormatter::toHex(value);
}

} // namespace

std::string VexoServerItem::getDescription(unsigned int id)
{
    return nameOf(id, &ServerItemRow::name);
}

std::string VexoServerItem::getFormattedDescription(unsigned int id)
{
    return nameOf(id, &ServerItemRow::displayName);
}

// Tries the rendering of the item's Kind and otherwise shows the octets in hexadecimal, so a
// caller gets a text for an unknown id or a misfit length too. For instance, item 4 with one octet
// fails the two-octet check and is dumped.
std::string VexoServerItem::getInterpretedValue(unsigned int id, const std::vector<std::uint8_t>& value)
{
    const ServerItemRow* row = find(id);
    if (row == nullptr)
        return utility::LoggerFormatter::toHex(value);
    try
    {
        return render(*row, value);
    }
    catch (...)
    {
        // a value that does not fit its kind shows as it came
        return utility::LoggerFormatter::toHex(value);
    }
}

bool VexoServerItem::isEditable(unsigned int id)
{
    const ServerItemRow* row = find(id);
    // The null test has to come first, as it guards the access to the row.
    return row != nullptr && row->editable;
}

} // namespace tarvo::frame::vexo
