#pragma once

#include "utility/PropertyCollection.h"

#include <cstdint>
#include <string>
#include <vector>

/// The settings a host makes on an access port while no port is open, joined into every
/// port the facade opens afterwards. Nothing removes a value; a later one replaces it.
///
/// The secrets among them (the tunnelling password and authentication code, the routing
/// backbone key) are wiped where they lie when they are replaced and when the settings go;
/// no operation here logs a value or puts one into an error text.
class VanticPendingSettings : public tarvo::utility::PropertyCollection
{
public:
    VanticPendingSettings() = default;
    /// Wipes the secrets.
    ~VanticPendingSettings() override;

    VanticPendingSettings(const VanticPendingSettings&) = delete;
    VanticPendingSettings& operator=(const VanticPendingSettings&) = delete;

    /// The text under the key. A null text fails as the construction of a text from null
    /// does (std::logic_error "basic_string: construction from null is not valid") and stores
    /// nothing.
    void storeText(const std::string& key, const char* text);
    /// The octets under the key; the caller's vector is wiped afterwards.
    void storeBytes(const std::string& key, std::vector<std::uint8_t>& bytes);

    /// The text a null text pointer fails with.
    static std::string textOf(const char* text);

private:
    /// Overwrites the text or octets stored under a secret key with zeros, in place.
    void wipeUnlocked(const std::string& key) noexcept;
};
