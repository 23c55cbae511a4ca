/*
 * Finds the text for a property id, which up to 50 means the same everywhere and from 51 to 200
 * depends on the object type. The object path picks a row of kObjects, then tries its own names,
 * its shared names and its numbered range in that order. An id that matches none of them ends in
 * the caller's default text.
 */
#include "knx/KnxProperty.h"

#include "knx/CodeTable.h"

#include <Poco/Exception.h>

namespace tarvo {
namespace knx {

namespace {

// Inclusive: 50 is still looked up in the shared table, 51 is the first id that needs an object
// type.
constexpr unsigned int kLastIndependentPid = 50;
// Inclusive as well: 200 can still be a numbered name, as in the text catalogue, while 201 is a
// user property whatever the object.
constexpr unsigned int kLastObjectPid = 200;

// Ids without a row here, such as 3, 22 or 31 to 50, give the caller's default text; they are not
// retried in an object's table.
constexpr CodeName kIndependent[] = {
    {0, "Numeration"}, {1, "Interface Object Type"}, {2, "Interface Object Name"}, {5, "Load Control"},
    {6, "Run Control"}, {7, "Table Reference"}, {8, "Service Control"}, {9, "Firmware Revision"},
    {10, "Services Supported"}, {11, "Serial Number"}, {12, "Manufacturer Identifier"},
    {13, "Program Version"}, {14, "Device Control"}, {15, "Order Info"}, {16, "PEI Type"},
    {17, "PortADDR"}, {18, "Pollgroup Settings"}, {19, "Manufacturer Data"}, {20, "Enable"},
    {21, "Description"}, {23, "Table"}, {25, "Version"}, {27, "Memory Control Table"},
    {28, "Error Code"}, {29, "Object Index"}, {30, "Download Counter"},
};
TARVO_KNX_ASCENDING_TABLE(kIndependent);

// Object type 0. The same ids carry other meanings elsewhere: 52 is Max Retry Count here,
// Operation Mode in application 1 and Main LineCoupler Config in the router.
constexpr CodeName kDevice[] = {
    {51, "Routing Count"}, {52, "Max Retry Count"}, {53, "Error Flags"}, {54, "Programming Mode"},
    {55, "Product Identification"}, {56, "Max APDU Length"}, {57, "Subnetwork Address"},
    {58, "Device Address"}, {59, "Push Button Config Link Services"}, {60, "Address Report"},
    {61, "Address Check"}, {62, "Object Value"}, {63, "Object Link"}, {64, "Application"},
    {65, "Parameter"}, {66, "Object Address"}, {67, "PSU Type"}, {68, "PSU Status"}, {69, "PSU Enable"},
    {70, "Domain Address"}, {71, "Interface Object List"}, {72, "Management Descriptor 1"},
    {73, "PL110 Parameters"}, {75, "BiBat Receive Block Table"}, {76, "BiBat Random Pause Table"},
    {77, "BiBat Receive Block Number"}, {78, "Hardware Type"}, {79, "BiBat Retransmitter Number"},
    {80, "KNX Serial Number Table"}, {81, "BiBat Master Individual Address"}, {82, "RF Domain Address"},
    {83, "Device Descriptor"}, {85, "Tel. rate limit time base"}, {86, "Tel. rate limit number"},
    {89, "Features Supported"},
};
TARVO_KNX_ASCENDING_TABLE(kDevice);

constexpr CodeName kApplication1[] = {{52, "Operation Mode"}};

// The maximum APDU length is id 58 here but 56 in the device and file server tables, so a name
// does not fix its id across objects.
constexpr CodeName kRouter[] = {
    {51, "Medium Status"}, {52, "Main LineCoupler Config"}, {53, "Sub LineCoupler Config"},
    {54, "Main LineCoupler Group Config"}, {55, "Sub LineCoupler Group Config"},
    {56, "Routing Table Control"}, {57, "Coupler Services Control"}, {58, "Max APDU Length"},
    {59, "Coupler Type"}, {61, "Hop Count"}, {63, "Medium"}, {67, "Filter Table Use"},
    {68, "Device Address Filter Table"}, {69, "Temporary Device Address Filter Control"},
    {70, "Segment Status"}, {80, "Point-to-point Routing Configuration"},
    {81, "Security Proxy Group Key Table"}, {82, "Broadcast Routing Configuration"},
    {83, "Temporary Point-to-point Routing"}, {84, "Temporary Broadcast Routing"},
    {104, "PL110 System Broadcast routing control"}, {105, "PL Domain Address"},
    {112, "RF System Broadcast routing control"}, {120, "IP Sys. Broadcast Routing Control"},
};
TARVO_KNX_ASCENDING_TABLE(kRouter);

constexpr CodeName kLteRouting[] = {
    {51, "Configuration for LTE frames"}, {52, "LTE Address Routing Table Object"},
    {53, "Security Proxy Zone Key Table"},
};
TARVO_KNX_ASCENDING_TABLE(kLteRouting);

constexpr CodeName kCemiServer[] = {
    {51, "Medium Type"}, {52, "Communication Mode"}, {53, "Medium Availability"},
    {54, "Additional Information Types"}, {55, "Time Base"},
    {56, "cEMI Server Link Layer Transparency Control"}, {57, "cEMI Server Subnetwork Address"},
    {58, "cEMI Server Device Address"}, {59, "BiBat Next Block"}, {60, "RF Communication Mode"},
    {61, "Supported RF Communication Modes"}, {62, "RF Filtering Mode Selection"},
    {63, "Supported RF Filtering Modes"}, {64, "Supported Communication Modes"},
    {65, "Supported Filtering Modes"}, {66, "Filtering Mode Selection"},
    {68, "Max interface APDU length"}, {69, "Max local APDU length"},
};
TARVO_KNX_ASCENDING_TABLE(kCemiServer);

constexpr CodeName kGroupObjectTable[] = {{66, "Group Object Diagnostics"}};

constexpr CodeName kKnxNetIpParameter[] = {
    {51, "Project Installation Identification"}, {52, "KNX Individual Address"},
    {53, "Additional Individual Addresses"}, {54, "Current IP Assignment Method"},
    {55, "IP Assignment Method"}, {56, "IP Capabilities"}, {57, "Current IP Address"},
    {58, "Current Subnet Mask"}, {59, "Current Default Gateway"}, {60, "IP Address"},
    {61, "Subnet Mask"}, {62, "Default Gateway"}, {63, "DHCP/BootP Server"}, {64, "MAC Address"},
    {65, "System Setup Multicast Address"}, {66, "Routing Multicast Address"}, {67, "Time To Live"},
    {68, "KNXnet/IP Device Capabilities"}, {69, "KNXnet/IP Device State"},
    {70, "KNXnet/IP Routing Capabilities"}, {71, "Priority FIFO Enabled"}, {72, "Queue Overflow to IP"},
    {73, "Queue Overflow to KNX"}, {74, "Telegrams Transmitted to IP"},
    {75, "Telegrams Transmitted to KNX"}, {76, "Friendly Name"}, {78, "Routing Busy Wait Time"},
    {79, "Tunnelling Addresses"}, {91, "Secure Backbone Key"}, {92, "Device Authentication Code"},
    {93, "Password Hashes"}, {94, "Secured Service Families"}, {95, "Multicast Latency Tolerance"},
    {96, "Multicast Sync Latency Fraction"}, {97, "Tunnelling Users"},
};
TARVO_KNX_ASCENDING_TABLE(kKnxNetIpParameter);

constexpr CodeName kFileServer[] = {
    {51, "Max Out APDU Length"}, {52, "File Command"}, {53, "File Path"}, {56, "Max APDU Length"},
};
TARVO_KNX_ASCENDING_TABLE(kFileServer);

// The E-Mode channel names that the adjusted channel object shares.
constexpr CodeName kEModeChannelShared[] = {
    {61, "Connection Codes"}, {62, "Connection Flags"}, {63, "Object Link"}, {65, "Group Object Names"},
    {66, "Group Object Diagnostics"}, {70, "Parameter Types"}, {71, "Parameter Flags"},
    {72, "Parameter Names"}, {73, "Parameter Units"}, {79, "Parameter Values"},
};
TARVO_KNX_ASCENDING_TABLE(kEModeChannelShared);

// Ids that the channel object has beyond the shared ones. The two tables do not overlap: 64 sits
// here between the shared 63 and 65, and the adjusted channel object, which has only the shared
// rows, gives the default text for it.
constexpr CodeName kEModeChannelOwn[] = {
    {51, "Channel Number"}, {52, "Channel Code"}, {53, "Channel Flags"}, {54, "Functional Block List"},
    {55, "Adjustable Channel Object List"}, {64, "Subunit Number"},
};
TARVO_KNX_ASCENDING_TABLE(kEModeChannelOwn);

constexpr CodeName kTextCatalogue[] = {{51, "Locale List"}, {52, "Locale Selection"}, {53, "Active Locale"}};
TARVO_KNX_ASCENDING_TABLE(kTextCatalogue);

constexpr CodeName kSecurity[] = {
    {51, "Security Mode"}, {52, "Point-to-point Keys Table"}, {53, "Group Keys Table"},
    {54, "Security Individual Address Table"}, {55, "Security Failures Log"}, {56, "Security Tool Key"},
    {57, "Security Report"}, {58, "Security Report Control"}, {59, "Sequence Number Sending"},
    {60, "Zones Keys Table"}, {61, "Group Object Security Flags"},
};
TARVO_KNX_ASCENDING_TABLE(kSecurity);

constexpr CodeName kEModeDevice[] = {
    {60, "Localisation Mode"}, {61, "Localisation Report"}, {62, "Localisation Command"},
};
TARVO_KNX_ASCENDING_TABLE(kEModeDevice);

constexpr CodeName kRfMedium[] = {
    {51, "RF Multi Type"}, {52, "RF Multi Physical Features"}, {53, "RF Multi Call Channel"},
    {54, "RF Multi Object Link"}, {55, "RF Multi Extended Group Address Repeated"},
    {56, "RF Domain Address"}, {57, "RF Retransmitter Flag"}, {58, "Supported RF Filtering Modes"},
    {59, "RF Filtering Mode Selection"}, {60, "Bidirectional Mode Time-out"},
    {61, "RF Diagnose Source Address Filter Table"}, {62, "RF Diagnose Quality Table"},
    {63, "RF Diagnose Probe"}, {70, "Transmission Mode"}, {71, "Reception Mode"}, {72, "Test Signal"},
    {73, "Fast Ack"}, {74, "Fast Ack Activate"}, {75, "RF Types Supported"},
};
TARVO_KNX_ASCENDING_TABLE(kRfMedium);

// The first id lies above the last, so the range is empty and no id gets a numbered name.
constexpr NumberedNames kNoNumbers{1, 0, "", 0, 0};
// Ids 101 to 132, less 100, in two digits: 101 ends in 01 and 132 in 32. The range starts above
// the last device row, 89.
constexpr NumberedNames kEModeParameters{101, 132, "E-Mode parameters for channel ", 2, 100};
// Ids 61 to 200, less 60, in three digits: 61 becomes String 001 and 200 becomes String 140. Ids
// 54 to 60 lie between the locale rows and this range and stay unnamed.
constexpr NumberedNames kStrings{61, 200, "String ", 3, 60};

// The object-dependent names (51 to 200) of one object type.
struct ObjectProperties
{
    unsigned int code; // object type
    CodeSpan<CodeName> names;
    CodeSpan<CodeName> sharedNames;
    NumberedNames numbered;
};

// Ascending by object type. Types 1, 2, 4 and 10 have no row, so their ids 51 to 200 give the
// default text. A new object needs its name table declared above and a row here, with kNoNumbers
// when it has no numbered ids.
constexpr ObjectProperties kObjects[] = {
    {0, kDevice, {}, kEModeParameters},
    {3, kApplication1, {}, kNoNumbers},
    {6, kRouter, {}, kNoNumbers},
    {7, kLteRouting, {}, kNoNumbers},
    {8, kCemiServer, {}, kNoNumbers},
    {9, kGroupObjectTable, {}, kNoNumbers},
    {11, kKnxNetIpParameter, {}, kNoNumbers},
    {13, kFileServer, {}, kNoNumbers},
    {14, kEModeChannelOwn, kEModeChannelShared, kNoNumbers},
    {15, {}, kEModeChannelShared, kNoNumbers},
    {16, kTextCatalogue, {}, kStrings},
    {17, kSecurity, {}, kNoNumbers},
    {18, kEModeDevice, {}, kNoNumbers},
    {19, kRfMedium, {}, kNoNumbers},
};
TARVO_KNX_ASCENDING_TABLE(kObjects);

std::string independentName(unsigned int pid, const std::string& defaultText)
{
    return CodeTable::text(kIndependent, pid, defaultText);
}

} // namespace

std::string KnxProperty::getDescription(unsigned int pid, const std::string& defaultText)
{
    // Above 50 the id alone is ambiguous, so the caller has to use the overload that takes an
    // object type. An unnamed id up to 50 does not throw but returns the default text.
    if (pid > kLastIndependentPid)
        throw Poco::Exception("The property is not interface object independent", 0);
    return independentName(pid, defaultText);
}

std::string KnxProperty::getDescription(unsigned int objectType, unsigned int pid, const std::string& defaultText)
{
    // Both range tests run before the object type is looked at, so an unknown type still gets the
    // shared names and the user text.
    if (pid <= kLastIndependentPid)
        return independentName(pid, defaultText);
    if (pid > kLastObjectPid)
        return "User Property";
    const ObjectProperties* object = CodeTable::find(CodeSpan<ObjectProperties>(kObjects), objectType);
    if (object == nullptr)
        return defaultText;
    // Own names are tried before the shared ones. For object type 14, id 51 matches in the first
    // table and 61 in the second; for type 15 the first is empty, so 51 finds nothing and 61 gives
    // Connection Codes.
    for (CodeSpan<CodeName> names : {object->names, object->sharedNames})
        if (const CodeName* entry = CodeTable::find(names, pid))
            return entry->text;
    // Reached only when no table row matched, so an explicit name wins over a numbered one. Object
    // type 0 with id 105 gives E-Mode parameters for channel 05.
    if (object->numbered.contains(pid))
        return object->numbered.nameOf(pid);
    return defaultText;
}

} // namespace knx
} // namespace tarvo
