#pragma once

#include "support/SimulatedApplicationDevice.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace tarvo::test {

/// One of the maker's bus-access modules on the simulated bus, as the module configuration
/// meets it: an application device (SimulatedApplicationDevice) with
/// - device descriptor 0 (mask version 0x07B0), the identification property of its device
///   object (element 1 the identification value, element 2 the manufacturer code, device type
///   and extension) and the memory signature at its address, all from the library's
///   ModuleIdentity;
/// - the production items as properties of the device object (ProductionItem: manufacturer id
///   00 C5, manufacturer data, order information, hardware type, the serial number of the
///   device's state);
/// - authorisation and key write (keys by level, setKey; none at first);
/// - with KNX Secure, the security object (object index 1): the description of its check
///   property, and the FDSK function property, which keeps the FDSK and the lock octets
///   written and answers the lock state.
/// Each of these answers may be switched to a fault (Switch): refused (the service's negative
/// answer), silent, or answered with another number of data octets. Every request the module
/// receives is logged in order (apduLog), also those it does not answer.
///
/// Like the base, everything runs on the bus thread under the device's lock; withModule takes
/// that lock.
class SimulatedModule : public SimulatedApplicationDevice
{
public:
    /// What the module answers, each with its own switch.
    enum class Feature
    {
        Descriptor,
        Identification,
        TypeElement,
        Signature,
        ItemRead,
        ItemWrite,
        Authorize,
        KeyWrite,
        SecurityDescription,
        FdskWrite,
        LockWrite,
        LockRead
    };

    struct Switch
    {
        enum class Kind
        {
            Refuse,
            Silent,
            /// The answer's data cut or padded (0xA5) to `octets`.
            Length
        };
        Kind kind = Kind::Refuse;
        std::size_t octets = 0;
        /// Items only: the property id the switch is for (0: every item).
        std::uint8_t property = 0;

        /// The service's negative answer (for items: to the item of `property`, 0 every item).
        static Switch refused(std::uint8_t property = 0) { return Switch{Kind::Refuse, 0, property}; }
    };

    /// How the module shows its identity: the identification property (and the memory
    /// signature, which only a failing property read reaches), or the signature alone (the
    /// first series, the legacy module type).
    enum class Identity
    {
        Property,
        Signature
    };

    struct Module
    {
        /// Element 1 and element 2 of the identification property.
        Bytes identification;
        Bytes typeElement;
        /// What the FDSK function received.
        Bytes fdsk;
        Bytes lockOctets;
        bool locked = false;
        std::map<Feature, Switch> switches;
        std::vector<Request> log;
    };

    /// A module of the type and extension (by default Q-3 with KNX Secure); with
    /// Identity::Signature the device object has no identification property, and with
    /// `secure` false there is no security object.
    explicit SimulatedModule(std::uint16_t address, std::uint16_t deviceType = DefaultType,
                             std::uint8_t extension = 0, Identity identity = Identity::Property,
                             bool secure = true);

    static const std::uint16_t DefaultType;
    /// The object index of the security object, when there is one.
    static constexpr std::uint8_t SecurityObjectIndex = 1;

    void setSwitch(Feature feature, const Switch& fault);
    void clearSwitches();
    /// The authorisation key of a level.
    void setKey(std::uint8_t level, std::uint32_t key);

    /// Runs f with the module's data under the device's lock.
    template <typename F>
    auto withModule(F&& f) -> decltype(f(std::declval<Module&>()))
    {
        return withState([&](State&) { return f(_module); });
    }

    /// The requests received, in order.
    std::vector<Request> apduLog();
    /// The production item of the property id as the module keeps it.
    Bytes item(std::uint8_t propertyId);

protected:
    Bytes answerRequest(const Request& request, Fault& fault) override;

private:
    std::optional<Feature> featureOf(const Request& request) const;
    Bytes answerFeature(Feature feature, const Request& request, Fault& fault);
    /// The FDSK function of the security object (the result, return code first).
    Bytes fdskFunction(bool command, const Bytes& data);

    Module _module;
    Identity _identity;
};

} // namespace tarvo::test
