/*
 * Compares the texts and numbers that the vexo lookup classes return with tables written out by
 * hand. The calls go straight to the classes with a code or an item id, so the tests share no
 * objects and need no order among themselves. Small code tables pass through one helper that also
 * tries a code past the end, while larger ones bring their own row type and loop. The server item
 * tests then go from names to values: the item id decides how raw octets become text, first with
 * exact results and last with a sweep that only asks that nothing is thrown.
 */
#include "frame/vexo/VexoDatapointCommand.h"
#include "frame/vexo/VexoDatapointConfig.h"
#include "frame/vexo/VexoDatapointFilter.h"
#include "frame/vexo/VexoDatapointState.h"
#include "frame/vexo/VexoDatapointType.h"
#include "frame/vexo/VexoErrorCode.h"
#include "frame/vexo/VexoServerItem.h"
#include "frame/vexo/VexoValueType.h"
#include "knx/AddressFormatter.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace tarvo::frame::vexo;
using Value = std::vector<std::uint8_t>;

namespace {

// Pairs an input with its expected text. The bit tests further down use it too, with a whole flag
// octet as the code.
struct Text
{
    // Wider than an octet, so lambdas that call functions taking an unsigned char have to narrow
    // it themselves.
    unsigned int code;
    const char* text;
};

/// Every row of a table, then the first value outside it.
template <class Describe>
void expectTexts(const char* table, Describe describe, const std::vector<Text>& rows, unsigned int outside,
                 const char* other)
{
    // EXPECT_EQ records a mismatch and carries on, so one run reports every wrong row. The table
    // name and code in the message tell the rows apart, since all tables fail at this same line.
    for (const Text& row : rows)
        EXPECT_EQ(describe(row.code), row.text) << table << " " << row.code;
    // The fallback text is a parameter because the tables differ in it: "<unknown>", "Unknown" and
    // "<invalid>" all occur below.
    EXPECT_EQ(describe(outside), other) << table << " " << outside;
}

} // namespace

// When a code is added to one of these tables, add its row and move the outside value up by one,
// otherwise the old outside value fails because it now has a text.
TEST(VexoDescriptionTablesTest, CodeTexts)
{
    expectTexts("error codes", VexoErrorCode::getDescription,
                {{0, "No Error"}, {1, "Internal Error"}, {2, "No Item Found"}, {3, "Buffer is too small"},
                 {4, "Item is not writable"}, {5, "Service is not supported"}, {6, "Bad service parameter"},
                 {7, "Wrong datapoint ID"}, {8, "Bad datapoint command"}, {9, "Bad length of datapoint value"},
                 {10, "Message inconsistent"}, {11, "Object server is busy"}, {12, "Item is not readable"},
                 {13, "Application not running"}},
                14, "<unknown>");
    // The code is an index and not a size. From code 11 on the sizes skip values: 10 is 4 bytes,
    // 11 is 6 bytes and 14 is 14 bytes.
    expectTexts("value types", VexoValueType::getDescription,
                {{0, "1 bit"}, {1, "2 bit"}, {2, "3 bit"}, {3, "4 bit"}, {4, "5 bit"}, {5, "6 bit"}, {6, "7 bit"},
                 {7, "1 byte"}, {8, "2 bytes"}, {9, "3 bytes"}, {10, "4 bytes"}, {11, "6 bytes"}, {12, "8 bytes"},
                 {13, "10 bytes"}, {14, "14 bytes"}},
                15, "<unknown>");
    // The lambda narrows the code to the unsigned char passed on. The values used, 0 to 6, come
    // through unchanged; a code of 256 would wrap to 0 and test the wrong row.
    auto command = [](unsigned int code) { return VexoDatapointCommand::getDescription(static_cast<unsigned char>(code)); };
    expectTexts("commands", command,
                {{0, "NoCommand"}, {1, "SetNewValue"}, {2, "SendValueOnBus"}, {3, "SetNewValueAndSendOnBus"},
                 {4, "ReadNewValueViaBus"}, {5, "ClearTransmissionState"}},
                6, "Unknown");
    // Only the bare status numbers 0 to 3 are tried here. How the status sits inside a full state
    // octet is tested in ConfigurationAndStateBits.
    auto status = [](unsigned int code) {
        return VexoDatapointState::getTransmissionStatusDescription(static_cast<unsigned char>(code));
    };
    expectTexts("transmission status", status, {{0, "Idle/Ok"}, {1, "Idle/Error"}, {2, "InProgress"}, {3, "Request"}},
                4, "<invalid>");
    auto filter = [](unsigned int code) { return VexoDatapointFilter::getDescription(static_cast<unsigned char>(code)); };
    expectTexts("filters", filter, {{0, "GetAll"}, {1, "GetValid"}, {2, "GetUpdated"}}, 3, "Unknown");
}

// Checks text and number together for each code, because the number cannot be computed from the
// code: 5 gives 5, but 6 gives 601, 32 gives 20 and 34 gives 251.
TEST(VexoDescriptionTablesTest, DatapointTypes)
{
    struct Row
    {
        unsigned int code;
        const char* text;
        // The result expected from getKnxDpt; 0xFFFFFFFF stands for a code that has no number,
        // while the disabled type gives 0.
        unsigned int knx;
    };
    // The table has two gaps, 20 to 31 and 35 to 254, and the rows test both ends of each. Code
    // 255 has a text of its own but still no number. Code 256 shows that the argument is not cut
    // to one octet, since that would turn it into 0 and return "<disabled>".
    const Row rows[] = {
        {0, "<disabled>", 0},
        {1, "DPT 01 - Binary", 1},
        {2, "DPT 02 - Binary Controlled", 2},
        {3, "DPT 03 - Controlled", 3},
        {4, "DPT 04 - Character", 4},
        {5, "DPT 05 - 8-Bit Unsigned Value", 5},
        {6, "DPT 06 - Signed Relative Value", 601},
        {7, "DPT 07 - 2-Octet Unsigned Value", 7},
        {8, "DPT 08 - 2-Octet Signed Value", 8},
        {9, "DPT 09 - 2-Octet Float Value", 9},
        {10, "DPT 10 - Time", 10},
        {11, "DPT 11 - Date", 11},
        {12, "DPT 12 - 4-Octet Unsigned Value", 12},
        {13, "DPT 13 - 4-Octet Signed Value", 13},
        {14, "DPT 14 - 4-Octet Float Value", 14},
        {15, "DPT 15 - Access", 15},
        {16, "DPT 16 - String", 16},
        {17, "DPT 17 - Scene Number", 17},
        {18, "DPT 18 - Scene Control", 18},
        {19, "DPT 19 - Date & Time", 19},
        {20, "<unknown>", 0xFFFFFFFF}, // the first value outside
        {31, "<unknown>", 0xFFFFFFFF},
        {32, "DPT 20 - 8-Bit Enum", 20},
        {33, "DPT 232 - 3-Octet RGB Value", 232},
        {34, "DPT 251 - 6-Octet RGBW Value", 251},
        {35, "<unknown>", 0xFFFFFFFF},
        {254, "<unknown>", 0xFFFFFFFF},
        {255, "DPT Unknown", 0xFFFFFFFF},
        {256, "<unknown>", 0xFFFFFFFF},
    };
    for (const Row& row : rows)
    {
        EXPECT_EQ(VexoDatapointType::getDescription(row.code), row.text) << row.code;
        EXPECT_EQ(VexoDatapointType::getKnxDpt(row.code), row.knx) << row.code;
    }
}

// Both functions turn one octet into a line of text, so each row is a bit pattern that shows which
// bit drives which part.
TEST(VexoDescriptionTablesTest, ConfigurationAndStateBits)
{
    const Text config[] = {
        {0xFF, "U T I W R C Low"},      {0x00, "- - - - - - System"}, {0x02, "- - - - - - Urgent"},
        {0x81, "U - - - - - Normal"},   {0x40, "- T - - - - System"}, {0x24, "- - I - - C System"},
        {0x18, "- - - W R - System"},
    };
    for (const Text& c : config)
        EXPECT_EQ(VexoDatapointConfig::getDescription(static_cast<unsigned char>(c.code)), c.text) << c.code;

    // The two lowest bits are the transmission status and 0x10 is the valid flag, so 0x11 reads
    // Idle/Error and Valid. In 0x1C the three bits above the status are set and all three flags
    // change their text. The top three bits have no effect: 0xE0 gives the same line as 0x00.
    const Text states[] = {
        {0x00, "Transmission=Idle/Ok DataRequest= Idle/Response Update= NotUpdated Valid= Invalid"},
        {0xE0, "Transmission=Idle/Ok DataRequest= Idle/Response Update= NotUpdated Valid= Invalid"},
        {0x1C, "Transmission=Idle/Ok DataRequest= DataRequest Update= Updated Valid= Valid"},
        {0x03, "Transmission=Request DataRequest= Idle/Response Update= NotUpdated Valid= Invalid"},
        {0x11, "Transmission=Idle/Error DataRequest= Idle/Response Update= NotUpdated Valid= Valid"},
    };
    for (const Text& s : states)
        EXPECT_EQ(VexoDatapointState::getDescription(static_cast<unsigned char>(s.code)), s.text) << s.code;
}

TEST(VexoDescriptionTablesTest, ServerItemNames)
{
    struct Row
    {
        unsigned int id;
        const char* name;
        const char* display;
    };
    // The display name is a text of its own and not the plain name with spaces put in:
    // BusConnected shows as "Bus" and MenuEnabled as "Menu". Ids 0 and 58 lie just outside the
    // table on either side and give "<unknown>" for both names.
    const Row rows[] = {
        {1, "HardwareType", "Hardware Type"},
        {2, "HardwareVersion", "Hardware Version"},
        {3, "FirmwareVersion", "Firmware Version"},
        {4, "ManufactureCodeDevice", "Manufacture Code Device"},
        {5, "ManufactureCodeApp", "Manufacture Code App"},
        {6, "ApplicationId", "Application Id"},
        {7, "ApplicationVersion", "Application Version"},
        {8, "SerialNumber", "Serial Number"},
        {9, "TimeSinceReset", "Time Since Reset"},
        {10, "BusConnected", "Bus"},
        {11, "MaxBufferSize", "Max Buffer Size"},
        {12, "LengthOfDescriptionString", "Length Of Description String"},
        {13, "BaudrateItem", "Baudrate"},
        {14, "CurrentBufferSize", "Current Buffer Size"},
        {15, "ProgrammingModeItem", "Programming Mode"},
        {16, "BinaryProtocolVersion", "Binary Protocol Version"},
        {17, "IndicationSetting", "Indication Setting"},
        {18, "WebServicesProtocolVersion", "Webservices Protocol Version"},
        {19, "RestServiceProtocolVersion", "Restservice Protocol Version"},
        {20, "IndividualAddress", "Individual Address"},
        {21, "MacAddress", "MAC Address"},
        {22, "TunnellingEnabled", "Tunnelling"},
        {23, "VexoBinaryEnabled", "Vexo Binary"},
        {24, "VexoWebEnabled", "Vexo Web"},
        {25, "VexoRestEnabled", "Vexo Rest"},
        {26, "HttpFileEnabled", "Http File"},
        {27, "SearchRequestEnabled", "Search Request"},
        {28, "IsStructured", "Is Structured"},
        {29, "MaxManagementClients", "Max Management Clients"},
        {30, "ConnectedManagementClients", "Connected Management Clients"},
        {31, "MaxTunnellingClients", "Max Tunnelling Clients"},
        {32, "ConnectedTunnellingClients", "Connected Tunnelling Clients"},
        {33, "MaxVexoUdpClients", "Max VexoUDP Clients"},
        {34, "ConnectedVexoUdpClients", "Connected VexoUDP Clients"},
        {35, "MaxVexoTcpClients", "Max VexoTCP Clients"},
        {36, "ConnectedVexoTcpClients", "Connected VexoTCP Clients"},
        {37, "DeviceFriendlyName", "Device Friendly Name"},
        {38, "MaxDatapoints", "Max Datapoints"},
        {39, "ConfiguredDatapoints", "Configured Datapoints"},
        {40, "MaxParameterBytes", "Max Parameter Bytes"},
        {41, "DownloadCounter", "Download Counter"},
        {42, "IPAssignment", "IP Assignment"},
        {43, "IPAddress", "IP Address"},
        {44, "SubnetMask", "Subnet Mask"},
        {45, "DefaultGateway", "Default Gateway"},
        {46, "TimeSinceResetUnit", "Time Since Reset Unit"},
        {47, "SystemTime", "System Time"},
        {48, "SystemTimezoneOffset", "System Timezone Offset"},
        {49, "MenuEnabled", "Menu"},
        {50, "SuspendEnabled", "Suspend"},
        {51, "RFDomainAddress", "RF Domain Address"},
        {52, "SupportedStatusFlags", "Supported Status Flags"},
        {53, "StatusFlags", "Status Flags"},
        {54, "ClientKey", "Client Key"},
        {55, "ReceiveCounter", "Receive Counter"},
        {56, "SendCounter", "Send Counter"},
        {57, "ApplicationRunning", "Application Running"},
        {0, "<unknown>", "<unknown>"},
        {58, "<unknown>", "<unknown>"},
    };
    for (const Row& row : rows)
    {
        EXPECT_EQ(VexoServerItem::getDescription(row.id), row.name) << row.id;
        EXPECT_EQ(VexoServerItem::getFormattedDescription(row.id), row.display) << row.id;
    }
    // The complete list of editable ids. The loop checks the others as well, so an item that
    // becomes editable by accident fails just like one that stops being so. It also covers 0 and
    // 58 to 60, which have no name and must not be editable.
    const std::set<unsigned int> editable = {13, 14, 15, 17, 22, 23, 24, 25, 26, 27, 42, 49, 50};
    for (unsigned int id = 0; id <= 60; ++id)
        EXPECT_EQ(VexoServerItem::isEditable(id), editable.count(id) == 1) << id;
}

// Each item id selects a kind of formatting, and most kinds demand an exact length. A value of
// another length is not an error: it comes out as plain hex octets, and an empty value as empty
// text.
TEST(VexoDescriptionTablesTest, InterpretedValuesByKind)
{
    struct Case
    {
        unsigned int id;
        Value value;
        // A std::string and not a character pointer, because the expected text of item 37 holds a
        // zero octet in the middle and a pointer would end the text there.
        std::string text;
    };
    // Versions split one octet into its two halves, so 0x21 gives "2.1". Numbers are unsigned with
    // the highest octet first: 00 07 gives 7, while a single 07 for the same item stays hex. A
    // switch treats any value but zero as one, so 5 prints "(1) Connected". A choice answers
    // "Unknown" for a value it lacks, but hex for a wrong length. Times count seconds from 1970
    // without a sign, which is why FF FF FF FF falls in 2106. Item 54 gives empty text at any
    // length tried, whereas ids outside the table give hex.
    const Case cases[] = {
        // hex, any length
        {1, {0x00, 0xAB, 0x0C}, "00 AB 0C"},
        {8, {}, ""},
        // version: exactly 1 octet
        {2, {0x21}, "2.1"},
        {3, {0xFF}, "15.15"},
        {2, {0x21, 0x00}, "21 00"},
        {2, {}, ""},
        // numbers of 1, 2 and 4 octets
        {29, {0xFF}, "255"},
        {48, {0xF6}, "246"},
        {29, {0x01, 0x02}, "01 02"},
        {4, {0x00, 0x07}, "7"},
        {4, {0x07}, "07"},
        {4, {0x00, 0x00, 0x07}, "00 00 07"},
        {9, {0x00, 0x00, 0x00, 0x07}, "7"},
        {9, {0xFF, 0xFF, 0xFF, 0xFF}, "4294967295"},
        {9, {0x07}, "07"},
        {9, {0x00, 0x00, 0x07}, "00 00 07"},
        {9, {0x00, 0x00, 0x00, 0x00, 0x07}, "00 00 00 00 07"},
        // switches
        {15, {0}, "(0) On"},
        {15, {1}, "(1) Off"},
        {15, {2}, "(1) Off"},
        {10, {0}, "(0) Disconnectd"},
        {10, {5}, "(1) Connected"},
        {17, {0}, "(0) Disabled"},
        {28, {1}, "(1) Enabled"},
        {57, {0}, "(0) Stopped"},
        {57, {1}, "(1) Running"},
        {10, {0, 0}, "00 00"},
        // choices
        {13, {1}, "(1) B19200"},
        {13, {2}, "(2) B115200 "},
        {13, {3}, "Unknown"},
        {13, {}, ""},
        {42, {1}, "(1) manually"},
        {42, {2}, "(2) BootP"},
        {42, {3}, "Unknown"},
        {42, {4}, "(4) DHCP"},
        {42, {8}, "(8) AutoIP"},
        {46, {0x78}, "(x) milliseconds"},
        {46, {0x73}, "(s) seconds"},
        {46, {0x6D}, "(m) minutes"},
        {46, {0x68}, "(h) hours"},
        {46, {0x79}, "Unknown"},
        {46, {0x78, 0x00}, "78 00"},
        // individual address
        {20, {0x11, 0x05}, tarvo::knx::AddressFormatter::formatIndividual(0x1105)},
        {20, {0x11}, "11"},
        {20, {0x11, 0x05, 0x00}, "11 05 00"},
        // text
        {37, {0x41, 0x00, 0x42}, std::string("A\0B", 3)},
        {37, {}, ""},
        // IPv4
        {43, {0xC0, 0xA8, 0x01, 0x02}, "192.168.1.2"},
        {44, {0xFF, 0xFF, 0xFF}, "FF FF FF"},
        {45, {0xC0, 0xA8, 0x01, 0x02, 0x03}, "C0 A8 01 02 03"},
        // time in UTC
        {47, {0, 0, 0, 0}, "1970-01-01 00:00:00"},
        {47, {0xFF, 0xFF, 0xFF, 0xFF}, "2106-02-07 06:28:15"},
        {47, {0, 0, 0}, "00 00 00"},
        {47, {0, 0, 0, 0, 0}, "00 00 00 00 00"},
        // the client key never shows
        {54, {0xAA, 0xBB, 0xCC, 0xDD}, ""},
        {54, {}, ""},
        // outside the table
        {0, {0x01, 0x02}, "01 02"},
        {58, {0x01}, "01"},
        {0xFFFFFFFF, {0x01}, "01"},
    };
    // The message holds the id and the octet count, since several cases share an id and differ
    // only in length.
    for (const Case& c : cases)
        EXPECT_EQ(VexoServerItem::getInterpretedValue(c.id, c.value), c.text) << c.id << " " << c.value.size();
}

// Covers combinations that the exact cases leave out. The lengths 0 to 6 lie below, at and above
// the 1, 2 and 4 octets that the fixed formats expect, and the ids include some on both sides of
// the table.
TEST(VexoDescriptionTablesTest, InterpretedValuesNeverThrow)
{
    for (unsigned int id = 0; id <= 60; ++id)
    {
        for (std::size_t size = 0; size <= 6; ++size)
        {
            // Parentheses select the constructor that takes a count and a fill value, so size 3
            // gives F3 F3 F3. The high octets also match none of the listed choices and would show
            // a mistake in sign handling.
            const Value value(size, static_cast<std::uint8_t>(0xF0 + size));
            EXPECT_NO_THROW(VexoServerItem::getInterpretedValue(id, value)) << id << " " << size;
        }
    }
}
