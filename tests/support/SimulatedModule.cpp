/*
 * Plays a bus-access module by filling the state of the simulated application device and then
 * standing in front of its answers. A request is logged, classified by featureOf and matched
 * against the switch set for that feature; answerFeature then builds the identification answer
 * itself or hands the request to the base. The constructor registers fdskFunction as the handler
 * of the FDSK property, which records what it receives in _module. Test-side methods reach the
 * same data through withState or withModule, and so under the device's lock.
 */
#include "support/SimulatedModule.h"

#include "support/TelegramBytes.h"

#include "FdskFunction.h"
#include "ModuleIdentity.h"
#include "ProductionItem.h"
#include "knx/Maker.h"

#include <algorithm>

namespace tarvo::test {

using moduleconfig::FdskFunction;
using moduleconfig::ModuleIdentity;
using moduleconfig::ProductionItem;

namespace {

constexpr std::uint8_t kPadding = 0xA5;
constexpr std::uint8_t kCommandInvalid = 0xF2;

/// The octets of an answer before its data: APCI, then the service's own fields (and the
/// return code of a function property).
std::size_t headOf(SimulatedModule::Feature feature)
{
    using F = SimulatedModule::Feature;
    switch (feature)
    {
    case F::Identification:
    case F::TypeElement:
    case F::ItemRead:
    case F::ItemWrite:
        // Two octets of APCI, then object index, property id and the two octets that hold element
        // count and start index.
        return 6;
    case F::Signature:
        // Two octets of APCI and the two of the memory address.
        return 4;
    case F::FdskWrite:
    case F::LockWrite:
    case F::LockRead:
        // Two octets of APCI, five for object type, instance and property id, and one for the
        // return code.
        return 8;
    default:
        // For the remaining features everything after the APCI counts as data.
        return 2;
    }
}

bool isItem(std::uint8_t propertyId)
{
    return std::any_of(ProductionItem::Items.begin(), ProductionItem::Items.end(),
                       [propertyId](const ProductionItem& item) { return item.propertyId == propertyId; });
}

/// The start index of a standard property request.
unsigned int startOf(const SimulatedModule::Bytes& p)
{
    // The index has 12 bits, since the upper half of p[2] is the element count: 10 02 asks for one
    // element from index 2. The caller must have checked that the payload has four octets.
    return static_cast<unsigned int>(((p[2] & 0x0F) << 8) | p[3]);
}

/// Whether an extended request addresses the FDSK function (or, for a description, the
/// security object).
bool toSecurityObject(const SimulatedModule::Bytes& p)
{
    return p.size() >= 5 && ((p[0] << 8) | p[1]) == FdskFunction::SecurityObjectType;
}

bool toFdskFunction(const SimulatedModule::Bytes& p)
{
    // Seven octets are required because featureOf goes on to read the sub-function at p[6]. A
    // shorter request does not count as one to the FDSK function.
    return toSecurityObject(p) && p.size() >= 7 && (((p[3] & 0x0F) << 8) | p[4]) == FdskFunction::PropertyId;
}

} // namespace

const std::uint16_t SimulatedModule::DefaultType = ModuleIdentity::ModuleQ3;

SimulatedModule::SimulatedModule(std::uint16_t address, std::uint16_t deviceType, std::uint8_t extension,
                                 Identity identity, bool secure)
    : SimulatedApplicationDevice(address), _identity(identity)
{
    _module.identification.assign(ModuleIdentity::IdentificationValue.begin(), ModuleIdentity::IdentificationValue.end());
    // Five octets, both 16-bit values with the most significant octet first: a device type 0x1234
    // gives 12 34, and the extension follows.
    _module.typeElement = {static_cast<std::uint8_t>(knx::Maker::ManufacturerCode >> 8),
                           static_cast<std::uint8_t>(knx::Maker::ManufacturerCode & 0xFF),
                           static_cast<std::uint8_t>(deviceType >> 8), static_cast<std::uint8_t>(deviceType & 0xFF),
                           extension};
    memory.set(ModuleIdentity::SignatureAddress,
               Bytes(ModuleIdentity::MemorySignature.begin(), ModuleIdentity::MemorySignature.end()));
    withState([&](State& state) {
        state.descriptors[0] = {0x07, 0xB0};
        // Sized before references to the objects are taken, as a later resize could leave them
        // dangling. SecurityObjectIndex is valid only with the second object.
        state.objects.resize(secure ? 2 : 1);
        // Needs an entry for each property id in ProductionItem::Items: the lookup with at() below
        // throws std::out_of_range for an item that has none here.
        const std::map<std::uint8_t, Bytes> values = {
            {12, {0x00, 0xC5}},
            {19, {0x4D, 0x44, 0x31, 0x00}},
            {15, {'Q', '3', '-', 'T', 'P', '-', '0', '0', '0', '1'}},
            {78, {0x00, 0x00, 0x03, 0x01, 0x00, 0x02}},
            {11, state.serialNumber},
        };
        for (const ProductionItem& item : ProductionItem::Items)
        {
            Property& property = state.objects[ModuleIdentity::DeviceObject].properties[item.propertyId];
            property.type = 0x11;
            property.elementSize = static_cast<std::uint8_t>(item.length);
            property.elements = values.at(item.propertyId);
        }
        if (!secure)
            return;
        InterfaceObject& security = state.objects[SecurityObjectIndex];
        security.type = FdskFunction::SecurityObjectType;
        security.properties[FdskFunction::SecurityCheckProperty].type = 0x11;
        security.properties[FdskFunction::SecurityCheckProperty].elements = {0x01};
        // The handler captures this, so what it stores goes into the _module of this very object.
        security.functions[FdskFunction::PropertyId] = [this](bool command, const Bytes& data) {
            return fdskFunction(command, data);
        };
    });
}

void SimulatedModule::setSwitch(Feature feature, const Switch& fault)
{
    // There is one switch per feature, so a second one replaces the first. Two items cannot be
    // given different ItemRead faults at the same time.
    withModule([&](Module& module) { module.switches[feature] = fault; });
}

void SimulatedModule::clearSwitches()
{
    withModule([](Module& module) { module.switches.clear(); });
}

void SimulatedModule::setKey(std::uint8_t level, std::uint32_t key)
{
    withState([&](State& state) {
        // Most significant octet first: 0x11223344 is kept as 11 22 33 44.
        state.keys[level] = {static_cast<std::uint8_t>(key >> 24), static_cast<std::uint8_t>(key >> 16),
                             static_cast<std::uint8_t>(key >> 8), static_cast<std::uint8_t>(key)};
    });
}

std::vector<SimulatedModule::Request> SimulatedModule::apduLog()
{
    // Returns a copy, which the caller can go through after the lock is released while the module
    // logs further requests.
    return withModule([](Module& module) { return module.log; });
}

SimulatedModule::Bytes SimulatedModule::item(std::uint8_t propertyId)
{
    return withState([&](State& state) {
        return state.objects[ModuleIdentity::DeviceObject].properties[propertyId].elements;
    });
}

// Tells which switch, if any, a request falls under. No feature means that no switch can touch the
// request and the base class answers it. The length checks here are also what lets answerFeature
// index the first four payload octets.
std::optional<SimulatedModule::Feature> SimulatedModule::featureOf(const Request& request) const
{
    const Bytes& p = request.payload;
    switch (request.apci)
    {
    case DeviceDescriptorRead:
        return Feature::Descriptor;
    case PropertyValueRead:
    case PropertyValueWrite:
        if (p.size() < 4 || p[0] != ModuleIdentity::DeviceObject)
            return std::nullopt;
        // Only start index 2 selects the type element; any other start, 1 included, counts as the
        // identification value.
        if (p[1] == ModuleIdentity::IdentificationProperty && request.apci == PropertyValueRead)
            return startOf(p) == 2 ? Feature::TypeElement : Feature::Identification;
        if (isItem(p[1]))
            return request.apci == PropertyValueRead ? Feature::ItemRead : Feature::ItemWrite;
        return std::nullopt;
    case MemoryRead:
        // Only a read that starts exactly at the signature address counts; one that starts further
        // inside the signature is an ordinary memory read.
        if (p.size() >= 2 && ((p[0] << 8) | p[1]) == ModuleIdentity::SignatureAddress)
            return Feature::Signature;
        return std::nullopt;
    case AuthorizeRequest:
        return Feature::Authorize;
    case KeyWrite:
        return Feature::KeyWrite;
    case PropertyExtDescriptionRead:
        if (toSecurityObject(p))
            return Feature::SecurityDescription;
        return std::nullopt;
    case FunctionPropertyExtCommand:
        if (toFdskFunction(p))
            return p[6] == FdskFunction::Write ? Feature::FdskWrite : Feature::LockWrite;
        return std::nullopt;
    case FunctionPropertyExtStateRead:
        if (toFdskFunction(p))
            return Feature::LockRead;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

SimulatedModule::Bytes SimulatedModule::answerRequest(const Request& request, Fault& fault)
{
    _module.log.push_back(request);
    const std::optional<Feature> feature = featureOf(request);
    if (!feature)
        return SimulatedApplicationDevice::answerRequest(request, fault);
    const auto found = _module.switches.find(*feature);
    // A switch with property 0 fits every request of its feature. Otherwise the second payload
    // octet must match, which is the property id only in standard property requests; in extended
    // ones it is the low octet of the object type, so the filter suits items only.
    const bool applies = found != _module.switches.end() &&
                         (found->second.property == 0 ||
                          (request.payload.size() > 1 && request.payload[1] == found->second.property));
    if (!applies)
        return answerFeature(*feature, request, fault);
    const Switch& scripted = found->second;
    switch (scripted.kind)
    {
    case Switch::Kind::Silent:
        return {};
    case Switch::Kind::Refuse:
        // Set before the answer is built, because the answering code reads the flag to choose the
        // negative form.
        fault.negative = true;
        return answerFeature(*feature, request, fault);
    case Switch::Kind::Length:
        break;
    }
    Bytes reply = answerFeature(*feature, request, fault);
    // An empty reply stays empty, so this switch cannot turn silence into an answer. The head is
    // kept and only the data changes: a Signature answer with `octets` 3 becomes 4 + 3 = 7 octets.
    if (!reply.empty())
        reply.resize(headOf(*feature) + scripted.octets, kPadding);
    return reply;
}

SimulatedModule::Bytes SimulatedModule::answerFeature(Feature feature, const Request& request, Fault& fault)
{
    // With Identity::Signature these reads go to the base too, where the constructor has set up no
    // identification property.
    if ((feature != Feature::Identification && feature != Feature::TypeElement) || _identity == Identity::Signature)
        return SimulatedApplicationDevice::answerRequest(request, fault);
    // The identification property: two elements of different lengths, so answered here.
    const Bytes& p = request.payload;
    // Just one element can be read at a time, so another count is refused like a scripted fault.
    // The refusal clears the count and carries no data: 10 02 in the request comes back as 00 02.
    const bool refused = fault.negative || (p[2] >> 4) != 1;
    const Bytes& element = feature == Feature::Identification ? _module.identification : _module.typeElement;
    return apdu(PropertyValueResponse, 0,
                concat({{p[0], p[1], static_cast<std::uint8_t>(refused ? p[2] & 0x0F : p[2]), p[3]},
                        refused ? Bytes{} : element}));
}

// Takes a zero octet, the sub-function and, for commands, the key octets. Each accepted form has
// one exact length, and everything else gets the invalid-command code. The FDSK cannot be read
// back this way; tests find it through withModule.
SimulatedModule::Bytes SimulatedModule::fdskFunction(bool command, const Bytes& data)
{
    constexpr std::size_t commandLength = FdskFunction::HeadLength + FdskFunction::KeyLength;
    if (data.size() < FdskFunction::HeadLength || data[0] != 0x00)
        return {kCommandInvalid};
    const std::uint8_t which = data[1];
    const Bytes key(data.begin() + FdskFunction::HeadLength, data.end());
    if (command && data.size() == commandLength && which == FdskFunction::Write)
    {
        _module.fdsk = key;
        return {0x00, 0x00, which};
    }
    if (command && data.size() == commandLength && which == FdskFunction::Lock)
    {
        // The lock is only recorded: a later FDSK write is still accepted, and no request clears
        // the flag.
        _module.lockOctets = key;
        _module.locked = true;
        return {0x00, 0x00, which};
    }
    // A state read consists of the head alone, and its answer ends with 01 when locked and 00 when
    // not.
    if (!command && data.size() == FdskFunction::HeadLength && which == FdskFunction::Lock)
        return {0x00, 0x00, which, static_cast<std::uint8_t>(_module.locked ? 0x01 : 0x00)};
    return {kCommandInvalid};
}

} // namespace tarvo::test
