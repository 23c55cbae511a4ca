#pragma once

#include <cstdint>

class VanticServicePort;

namespace tarvo::moduleconfig::procedures {

/// The OEM production object of the modules of the OEM-capable model (ModuleIdentity): an
/// interface object (ObjectType, instance ObjectInstance) that keeps the production items and
/// guards them with a 16-octet OEM key of its own, driven through the service-port facade with
/// extended property and function-property services:
/// - VersionProperty: the production version, 2 octets, most significant first; a module with
///   a version of FirstSupportedVersion or more has the OEM production path;
/// - AuthorizeProperty: the authorise command 0x00, sub-command, key octets (Authorize with the
///   OEM key opens an authorisation, SetKey replaces the module's key while one is open, End
///   closes it);
/// - ItemProperty: a command 0x00, 0x00, item number, value writes a production item, a state
///   read 0x00, 0x00, item number answers two octets and the item's value.
/// Only the facade's code of each exchange is looked at, not the return code of the module's
/// answer; a code other than 0 fails with the texts below (the facade has recorded it too),
/// except the code of a module that did not answer (isNoAnswerCode), which
/// fails with NoAnswerException and that code, so that the operation ends with it.
/// Every buffer that held key material is wiped once sent.
class OemProduction
{
public:
    OemProduction() = delete;

    static constexpr std::uint16_t ObjectType = 50056;
    static constexpr std::uint16_t ObjectInstance = 1;
    static constexpr std::uint16_t VersionProperty = 25;
    static constexpr std::uint16_t AuthorizeProperty = 51;
    static constexpr std::uint16_t ItemProperty = 53;

    /// The sub-commands of the authorise command.
    static constexpr std::uint8_t SetKey = 1;
    static constexpr std::uint8_t Authorize = 2;
    static constexpr std::uint8_t End = 3;

    static constexpr std::uint16_t FirstSupportedVersion = 0x0800;
    static constexpr std::uint32_t VersionLength = 2;
    static constexpr std::uint32_t KeyLength = 16;
    /// The longest production item (the FDSK).
    static constexpr std::uint32_t MaxItemLength = 16;
    /// The octets before the key of an authorise command and before the value of an item
    /// command, and those before the value in the answer of an item read.
    static constexpr std::uint32_t AuthorizeHeadLength = 2;
    static constexpr std::uint32_t ItemHeadLength = 3;
    static constexpr std::uint32_t ItemAnswerHeadLength = 2;
    /// The room for the answers of the two commands.
    static constexpr std::uint32_t AuthorizeAnswerLength = 18;
    static constexpr std::uint32_t ItemCommandAnswerLength = 3;

    /// Whether a module of that production version has the OEM production path.
    static bool supports(std::uint16_t version) { return version >= FirstSupportedVersion; }

    /// The production version of the module at target. A facade failure throws
    /// Poco::Exception "Get OEM Production version returnes with <code>"; an answer of other
    /// than 2 octets throws Poco::DataFormatException.
    static void readOemProductionVersion(VanticServicePort& port, std::uint16_t target, std::uint16_t* version);
    /// The authorise command with the sub-command and the key octets [first, last) (0 or
    /// KeyLength of them; two null pointers for none). Failure: Poco::Exception
    /// "Authorize CMD (<sub-command>) returnes with <code>".
    static void sendAuthorizeCommand(VanticServicePort& port, std::uint16_t target, std::uint8_t subCommand,
                                     const std::uint8_t* first, const std::uint8_t* last);
    /// Writes the length octets of value (at most MaxItemLength) as the production item.
    /// Failure: Poco::Exception "Individualize production item (<item>) returnes with <code>".
    static void writeProductionItem(VanticServicePort& port, std::uint16_t target, std::uint16_t item,
                                    const std::uint8_t* value, std::uint32_t length);
    /// Reads the production item into buffer, which takes exactly *length octets: an answer
    /// that holds another number of octets after its two leading ones fails with
    /// Poco::DataFormatException naming the item, and nothing is copied. A facade failure
    /// throws Poco::Exception "Get Individualized production item (<item>) returnes with <code>".
    static void readProductionItem(VanticServicePort& port, std::uint16_t target, std::uint16_t item,
                                   std::uint8_t* buffer, std::uint32_t* length);
};

} // namespace tarvo::moduleconfig::procedures
