/*
 * Adds the OEM production object to the simulated module, with one handler for authorisation and
 * one for production items. The two share _oem: authorize opens and closes the authorisation, and
 * productionItem serves items only while it is open. Scripted faults sit in one list, where the
 * handlers look up their own, while answerRequest applies those for the version. The trace methods
 * keep no record but decode the base's request log, so refused requests show up as well.
 */
#include "support/SimulatedOemModule.h"

#include "ModuleIdentity.h"
#include "ProductionItem.h"
#include "procedures/OemProduction.h"

#include <algorithm>

namespace tarvo::test {

using moduleconfig::ModuleIdentity;
using moduleconfig::ProductionItem;
using moduleconfig::procedures::OemProduction;

namespace {

constexpr std::uint8_t kOk = 0x00;
constexpr std::uint8_t kAccessDenied = 0xFC;
constexpr std::uint8_t kCommandImpossible = 0xF3;
constexpr std::uint8_t kPadding = 0x5A;

/// The object type and property id of an extended request, when its payload holds them.
bool addresses(const SimulatedOemModule::Bytes& p, std::uint16_t propertyId)
{
    // The property id has 12 bits; the upper half of p[3] is not part of it and is masked out.
    return p.size() >= 5 && ((p[0] << 8) | p[1]) == OemProduction::ObjectType &&
           (((p[3] & 0x0F) << 8) | p[4]) == propertyId;
}

/// The function-property data of an extended request (after object and property).
SimulatedOemModule::Bytes functionData(const SimulatedOemModule::Bytes& p)
{
    return p.size() > 5 ? SimulatedOemModule::Bytes(p.begin() + 5, p.end()) : SimulatedOemModule::Bytes{};
}

} // namespace

const SimulatedOemModule::Bytes SimulatedOemModule::DefaultOemKey = {0x4F, 0x45, 0x4D, 0x2D, 0x6B, 0x65, 0x79, 0x2D,
                                                                     0x71, 0x33, 0x2D, 0x30, 0x30, 0x30, 0x31, 0xE7};

SimulatedOemModule::SimulatedOemModule(std::uint16_t address, std::uint16_t version, bool secure)
    : SimulatedModule(address, ModuleIdentity::OemCapableModel.type, ModuleIdentity::OemCapableModel.extension,
                      Identity::Property, secure)
{
    withState([&](State& state) {
        _oem.key = DefaultOemKey;
        // The base constructor has already filled the device object. The values are copied, so a
        // later write on one path does not show on the other.
        for (const ProductionItem& item : ProductionItem::Items)
            _oem.items[item.oemItem] = state.objects[ModuleIdentity::DeviceObject].properties[item.propertyId].elements;
        InterfaceObject oem;
        oem.type = OemProduction::ObjectType;
        Property& versionProperty = oem.properties[OemProduction::VersionProperty];
        versionProperty.type = 0x04; // PDT_UNSIGNED_INT
        versionProperty.elementSize = 2;
        versionProperty.elements = {static_cast<std::uint8_t>(version >> 8), static_cast<std::uint8_t>(version)};
        oem.functions[OemProduction::AuthorizeProperty] = [this](bool command, const Bytes& data) {
            return authorize(command, data);
        };
        oem.functions[OemProduction::ItemProperty] = [this](bool command, const Bytes& data) {
            return productionItem(command, data);
        };
        // Appended last, so its object index is 2 with the security object and 1 without it.
        state.objects.push_back(std::move(oem));
    });
}

void SimulatedOemModule::setVersion(std::uint16_t version)
{
    withState([&](State& state) {
        // Found by its type, because the index depends on whether the module is secure.
        for (InterfaceObject& object : state.objects)
            if (object.type == OemProduction::ObjectType)
                object.properties[OemProduction::VersionProperty].elements = {static_cast<std::uint8_t>(version >> 8),
                                                                               static_cast<std::uint8_t>(version)};
    });
}

void SimulatedOemModule::addOemSwitch(const OemSwitch& fault)
{
    // findSwitch takes the first match, so a second switch for the same fault and `which` has no
    // effect until the list is cleared.
    withState([&](State&) { _oem.switches.push_back(fault); });
}

void SimulatedOemModule::clearOemSwitches()
{
    withState([&](State&) { _oem.switches.clear(); });
}

SimulatedOemModule::Bytes SimulatedOemModule::oemKey()
{
    return withState([&](State&) { return _oem.key; });
}

SimulatedOemModule::Bytes SimulatedOemModule::oemItem(std::uint8_t item)
{
    // An item never written comes back empty, and the lookup adds it to the map as such.
    return withState([&](State&) { return _oem.items[item]; });
}

bool SimulatedOemModule::isAuthorised()
{
    return withState([&](State&) { return _oem.open; });
}

std::vector<SimulatedOemModule::Authorisation> SimulatedOemModule::authorisations()
{
    return withState([&](State&) { return _oem.authorisations; });
}

std::vector<std::string> SimulatedOemModule::oemTrace()
{
    std::vector<std::string> trace;
    // apduLog takes the lock itself and returns a copy, so the loop runs without holding it.
    for (const Request& request : apduLog())
    {
        const Bytes& p = request.payload;
        if (request.apci == PropertyExtValueRead && addresses(p, OemProduction::VersionProperty))
            trace.emplace_back("version");
        const Bytes data = functionData(p);
        if (request.apci == FunctionPropertyExtCommand && addresses(p, OemProduction::AuthorizeProperty) &&
            data.size() >= 2)
        {
            switch (data[1])
            {
            case OemProduction::Authorize:
                trace.emplace_back("authorize");
                break;
            case OemProduction::SetKey:
                trace.emplace_back("set key");
                break;
            case OemProduction::End:
                trace.emplace_back("end");
                break;
            default:
                // An unknown sub-command is listed with its number, such as "authorize 9".
                trace.push_back("authorize " + std::to_string(data[1]));
            }
        }
        // The item number is the third data octet, after two leading ones, so shorter requests are
        // left out.
        if ((request.apci == FunctionPropertyExtCommand || request.apci == FunctionPropertyExtStateRead) &&
            addresses(p, OemProduction::ItemProperty) && data.size() >= 3)
            trace.push_back((request.apci == FunctionPropertyExtCommand ? "write " : "read ") +
                            std::to_string(data[2]));
    }
    return trace;
}

std::vector<SimulatedOemModule::Bytes> SimulatedOemModule::authorizeCommands()
{
    std::vector<Bytes> commands;
    // Takes commands of any length, also those with too little data for oemTrace to name.
    for (const Request& request : apduLog())
        if (request.apci == FunctionPropertyExtCommand && addresses(request.payload, OemProduction::AuthorizeProperty))
            commands.push_back(functionData(request.payload));
    return commands;
}

// Fault and `which` must both match. The version faults are looked up with 0, so a switch for them
// must leave `which` at 0. The pointer leads into the list and holds only until the list changes.
const SimulatedOemModule::OemSwitch* SimulatedOemModule::findSwitch(OemFault fault, std::uint8_t which) const
{
    const auto found = std::find_if(_oem.switches.begin(), _oem.switches.end(), [&](const OemSwitch& scripted) {
        return scripted.fault == fault && scripted.which == which;
    });
    return found == _oem.switches.end() ? nullptr : &*found;
}

SimulatedOemModule::Bytes SimulatedOemModule::answerRequest(const Request& request, Fault& fault)
{
    const bool version = request.apci == PropertyExtValueRead && addresses(request.payload, OemProduction::VersionProperty);
    // Set before the base is called, so that the answer is already built as a negative one.
    if (version && findSwitch(OemFault::VersionRefused) != nullptr)
        fault.negative = true;
    Bytes reply = SimulatedModule::answerRequest(request, fault);
    // The answer ends with the version's two octets.
    const OemSwitch* length = version ? findSwitch(OemFault::VersionLength) : nullptr;
    // Counted from the end, so the fields before the version stay as they are: `octets` 1 cuts the
    // last octet, 3 adds one 0x5A. A negative answer is left alone.
    if (length != nullptr && reply.size() >= OemProduction::VersionLength && !fault.negative)
        reply.resize(reply.size() - OemProduction::VersionLength + length->octets, kPadding);
    return reply;
}

SimulatedOemModule::Bytes SimulatedOemModule::authorize(bool command, const Bytes& data)
{
    if (!command || data.size() < 2 || data[0] != 0x00 || findSwitch(OemFault::AuthorizeRefused, data[1]) != nullptr)
        return {kAccessDenied};
    const std::uint8_t subCommand = data[1];
    const Bytes key(data.begin() + 2, data.end());
    switch (subCommand)
    {
    case OemProduction::Authorize:
        // The whole octet strings are compared, so a key of another length fails too, and a
        // command without a key passes only if the module's key is empty.
        if (key != _oem.key)
            return {kAccessDenied};
        _oem.open = true;
        // Authorising again while one is open adds a new entry and leaves the earlier one marked
        // as not ended.
        _oem.authorisations.push_back({});
        break;
    case OemProduction::End:
        // End needs neither a key nor an open authorisation. It marks the latest entry even if
        // AuthorizationLostAfter has already closed it, and is answered with success when there
        // was none.
        if (!_oem.authorisations.empty())
            _oem.authorisations.back().ended = true;
        _oem.open = false;
        break;
    case OemProduction::SetKey:
        // The authorisation stays open after the change; the new key is needed from the next
        // authorise command on.
        if (!_oem.open || key.size() != OemProduction::KeyLength)
            return {kAccessDenied};
        _oem.key = key;
        break;
    default:
        return {kAccessDenied};
    }
    return {kOk, 0x00, subCommand};
}

SimulatedOemModule::Bytes SimulatedOemModule::productionItem(bool command, const Bytes& data)
{
    // The form is checked before the authorisation, so a malformed request gets 0xF3 even while
    // closed. A state read must have exactly three octets, whereas a command of three stores an
    // empty value.
    if (data.size() < 3 || data[0] != 0x00 || data[1] != 0x00 || (!command && data.size() != 3))
        return {kCommandImpossible};
    if (!_oem.open)
        return {kAccessDenied};
    const std::uint8_t item = data[2];
    if (findSwitch(OemFault::ItemRefused, item) != nullptr)
        return {kCommandImpossible};
    Bytes answer{kOk, 0x00, item};
    if (command)
        _oem.items[item].assign(data.begin() + 3, data.end());
    else
    {
        // A copy, so ItemLength changes only what is answered and not the stored item.
        Bytes value = _oem.items[item];
        if (const OemSwitch* length = findSwitch(OemFault::ItemLength, item))
            value.resize(length->octets, kPadding);
        answer.insert(answer.end(), value.begin(), value.end());
    }
    // Comes after the item was handled, so this one is still answered normally and the next gets
    // 0xFC. A refused item returns earlier and leaves the authorisation open.
    if (findSwitch(OemFault::AuthorizationLostAfter, item) != nullptr)
        _oem.open = false;
    return answer;
}

} // namespace tarvo::test
