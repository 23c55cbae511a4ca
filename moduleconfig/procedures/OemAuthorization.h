#pragma once

#include "NoAnswerException.h"

#include <cstdint>
#include <vector>

class VanticServicePort;

namespace tarvo::moduleconfig::procedures {

/// One authorisation at the OEM production object of a module (OemProduction), held for a
/// scope: the constructor sends the authorise command with the OEM key (none when empty) and
/// throws as that command does; once it has succeeded the authorisation is always ended, by
/// end() or else when the scope ends, also by an exception, except after a failure of a module
/// that did not answer (run). A failing end command is logged as a warning (logger
/// "tarvo.moduleconfig") and fails nothing, so the first failure of the operation stays its
/// result.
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

    /// Runs the steps under the authorisation and then ends it. After a NoAnswerException of the
    /// steps no end command is sent: nothing more goes to a module that has stopped answering.
    /// An end command that the module does not answer fails with its NoAnswerException, the
    /// operation's first failure then.
    template <typename Steps>
    void run(Steps&& steps)
    {
        try
        {
            steps();
        }
        catch (const NoAnswerException&)
        {
            _open = false;
            throw;
        }
        close(true);
    }

private:
    /// The end command unless ended; a failure is logged as a warning, and one of a module that
    /// did not answer is thrown on when `passNoAnswer` is set.
    void close(bool passNoAnswer);

    VanticServicePort& _port;
    std::uint16_t _target;
    bool _open = false;
};

} // namespace tarvo::moduleconfig::procedures
