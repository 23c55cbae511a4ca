/*
 * Keeps an OEM authorisation open for the lifetime of an object and sends its end command at most
 * once. The constructor opens it, and run, end and the destructor all finish it through the _open
 * flag they share. Only run lets an unanswered end command fail the operation; the other two turn
 * it into a warning.
 */
#include "procedures/OemAuthorization.h"

#include "procedures/OemProduction.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

#include <exception>

namespace tarvo::moduleconfig::procedures {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("tarvo.moduleconfig");
    return instance;
}

void warnNotEnded(std::uint16_t target, const std::string& reason)
{
    if (logger().warning())
        logger().warning(fmt::format("The OEM authorisation of {}.{}.{} was not ended: {}", target >> 12,
                                     (target >> 8) & 0x0F, target & 0xFF, reason),
                         __FILE__, __LINE__);
}

} // namespace

OemAuthorization::OemAuthorization(VanticServicePort& port, std::uint16_t target,
                                   const std::vector<std::uint8_t>& key)
    : _port(port), _target(target)
{
    // An empty key becomes a pair of null pointers, which sendAuthorizeCommand takes as a command
    // without a key.
    const std::uint8_t* first = key.empty() ? nullptr : key.data();
    OemProduction::sendAuthorizeCommand(_port, _target, OemProduction::Authorize, first,
                                        first == nullptr ? nullptr : first + key.size());
    // Reached only when the command succeeded; after a throw there is no authorisation to end.
    _open = true;
}

OemAuthorization::~OemAuthorization()
{
    end();
}

void OemAuthorization::setKey(const std::uint8_t* key)
{
    OemProduction::sendAuthorizeCommand(_port, _target, OemProduction::SetKey, key, key + OemProduction::KeyLength);
}

void OemAuthorization::end() noexcept
{
    close(false);
}

void OemAuthorization::close(bool passNoAnswer)
{
    if (!_open)
        return;
    // Cleared before sending, so that a failed end command is not sent again by the destructor.
    _open = false;
    try
    {
        OemProduction::sendAuthorizeCommand(_port, _target, OemProduction::End, nullptr, nullptr);
    }
    catch (const NoAnswerException& failure)
    {
        // This handler must stand before the one for Poco::Exception, the base class, which would
        // otherwise swallow the failure that run has to pass on.
        if (passNoAnswer)
            throw;
        warnNotEnded(_target, failure.displayText());
    }
    catch (const Poco::Exception& failure)
    {
        warnNotEnded(_target, failure.displayText());
    }
    catch (const std::exception& failure)
    {
        warnNotEnded(_target, failure.what());
    }
}

} // namespace tarvo::moduleconfig::procedures
