#pragma once

#include "support/SimulatedModule.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tarvo::test {

/// A module of the OEM-capable model (type and extension from the library's ModuleIdentity)
/// with the OEM production object (procedures::OemProduction, object type 50056, instance 1)
/// besides everything a SimulatedModule has:
/// - property 25 answers the production version (2 octets, most significant first);
/// - the authorise command on property 51: sub-command 2 opens an authorisation when the key
///   octets equal the module's OEM key (none when the command carries none), 3 ends it, 1
///   replaces the module's OEM key while one is open; anything else is refused (return code
///   0xFC, access denied);
/// - production items on property 53, written by command and read by state read (answered
///   0x00, the item number, then the value), only while an authorisation is open; at first
///   items 2 to 6 hold the values of the plain path's properties and the FDSK (item 1) none.
/// Faults (OemFault): the version refused or answered with `octets` octets, the authorise command
/// (sub-command `which`) refused, item `which` refused (return code 0xF3) or answered with
/// `octets` value octets, the authorisation lost after item `which` was handled.
///
/// The requests are in the module's apduLog like every other; oemTrace names those to the
/// OEM object, and authorisations() tells of each authorisation opened whether it was ended.
class SimulatedOemModule : public SimulatedModule
{
public:
    enum class OemFault
    {
        VersionRefused,
        VersionLength,
        AuthorizeRefused,
        ItemRefused,
        ItemLength,
        AuthorizationLostAfter
    };

    struct OemSwitch
    {
        OemFault fault;
        /// The sub-command or the item number the fault is for.
        std::uint8_t which = 0;
        /// VersionLength, ItemLength: the number of value octets answered.
        std::size_t octets = 0;
    };

    /// One authorisation the module granted: whether an end command closed it.
    struct Authorisation
    {
        bool ended = false;
    };

    static const Bytes DefaultOemKey;
    static constexpr std::uint16_t DefaultVersion = 0x0800;

    /// With KNX Secure unless `secure` is false.
    explicit SimulatedOemModule(std::uint16_t address, std::uint16_t version = DefaultVersion, bool secure = true);

    void setVersion(std::uint16_t version);
    void addOemSwitch(const OemSwitch& fault);
    void clearOemSwitches();

    /// The module's OEM key and production items (by OEM item number) as it keeps them.
    Bytes oemKey();
    Bytes oemItem(std::uint8_t item);
    bool isAuthorised();
    std::vector<Authorisation> authorisations();

    /// The requests to the OEM object, in order: "version", "authorize", "set key", "end",
    /// "write <item>", "read <item>".
    std::vector<std::string> oemTrace();
    /// The data of each authorise command received (0x00, sub-command, key octets).
    std::vector<Bytes> authorizeCommands();

protected:
    Bytes answerRequest(const Request& request, Fault& fault) override;

private:
    struct Oem
    {
        Bytes key;
        std::map<std::uint8_t, Bytes> items;
        bool open = false;
        std::vector<Authorisation> authorisations;
        std::vector<OemSwitch> switches;
    };

    const OemSwitch* findSwitch(OemFault fault, std::uint8_t which = 0) const;
    Bytes authorize(bool command, const Bytes& data);
    Bytes productionItem(bool command, const Bytes& data);

    Oem _oem;
};

} // namespace tarvo::test
