#include "VanticPendingSettings.h"

#include "access/ip/routing/RoutingPort.h"
#include "access/ip/tunneling/TunnelingPort.h"
#include "utility/ScopedWipe.h"

#include <stdexcept>

namespace {

/// Overwrites the text or octets a value holds with zeros, in place.
void wipeValue(Poco::Dynamic::Var& value) noexcept
{
    if (value.isEmpty())
        return;
    if (value.type() == typeid(std::string))
        tarvo::utility::secureWipe(const_cast<std::string&>(value.extract<std::string>()));
    else if (value.type() == typeid(std::vector<std::uint8_t>))
        tarvo::utility::secureWipe(const_cast<std::vector<std::uint8_t>&>(value.extract<std::vector<std::uint8_t>>()));
}

/// A value that is wiped when it goes: the temporary through which a secret is stored, so
/// that the collection's copy is the only one left.
struct WipedValue
{
    Poco::Dynamic::Var value;
    ~WipedValue() { wipeValue(value); }
};

bool isSecret(const std::string& key)
{
    using tarvo::access::RoutingPort;
    using tarvo::access::TunnelingPort;
    return key == TunnelingPort::Password || key == TunnelingPort::AuthenticationCode || key == RoutingPort::BackboneKey;
}

} // namespace

VanticPendingSettings::~VanticPendingSettings()
{
    ScopedLock lock(getMutex());
    for (const auto& entry : getMap())
        wipeUnlocked(entry.first);
}

std::string VanticPendingSettings::textOf(const char* text)
{
    // The failure a text made from null gives, with the same class and text on every
    // standard library.
    if (text == nullptr)
        throw std::logic_error("basic_string: construction from null is not valid");
    return text;
}

void VanticPendingSettings::storeText(const std::string& key, const char* text)
{
    std::string value = textOf(text);
    const tarvo::utility::ScopedWipe<std::string> wipeText(value);
    {
        ScopedLock lock(getMutex());
        wipeUnlocked(key);
    }
    setProperty(key, WipedValue{value}.value);
}

void VanticPendingSettings::storeBytes(const std::string& key, std::vector<std::uint8_t>& bytes)
{
    const tarvo::utility::ScopedWipe<std::vector<std::uint8_t>> wipeBytes(bytes);
    {
        ScopedLock lock(getMutex());
        wipeUnlocked(key);
    }
    setProperty(key, WipedValue{bytes}.value);
}

void VanticPendingSettings::wipeUnlocked(const std::string& key) noexcept
{
    if (!isSecret(key))
        return;
    Map& values = getMap();
    const auto it = values.find(key);
    // The values are held by the collection alone; wiping them in place leaves no copy.
    if (it != values.end())
        wipeValue(it->second);
}
