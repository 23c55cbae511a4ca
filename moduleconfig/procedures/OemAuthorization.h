#pragma once

#include <cstdint>
#include <vector>

class VanticServicePort;

namespace tarvo::moduleconfig::procedures {

/// One authorisation at the OEM production object of a module (OemProduction), held for a
/// scope: the constructor sends the authorise command with the OEM key (none when empty) and
/// throws as that command does; once it has succeeded the authorisation is always ended, by
/// end() or else when the scope ends, also by an exception. A failing end command is logged as
/// a warning (logger "tarvo.moduleconfig") and fails nothing, so the first failure of the
/// operation stays its result.
class OemAuthorization
{
public:
    OemAuthorization(VanticServicePort& port, std::uint16_t target, const std::vector<std::uint8_t>& key);
    ~OemAuthorization();
    OemAuthorization(const OemAuthorization&) = delete;
    OemAuthorization& operator=(const OemAuthorization&) = delete;

    /// Replaces the module's OEM key by the KeyLength octets at key (the stored one stays).
    void setKey(const std::uint8_t* key);
    /// Ends the authorisation; later calls do nothing.
    void end() noexcept;

private:
    VanticServicePort& _port;
    std::uint16_t _target;
    bool _open = false;
};

} // namespace tarvo::moduleconfig::procedures
