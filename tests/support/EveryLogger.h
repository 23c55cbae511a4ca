#pragma once

#include "support/CapturingChannel.h"

#include <Poco/Logger.h>
#include <Poco/Message.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tarvo::test {

/// Captures the records of every logger, all at trace priority (or the one given), for its
/// lifetime, also of the loggers made after it (they start from the root logger's channel and
/// level); and the forms in which a key could show in them.
class EveryLogger
{
public:
    explicit EveryLogger(int priority = Poco::Message::PRIO_TRACE) : _channel(new CapturingChannel)
    {
        // The root logger must exist before the channel is set: setChannel("") reaches only the
        // loggers there are, and a logger made later without a parent copies the root's.
        Poco::Logger::root();
        Poco::Logger::setChannel("", _channel);
        Poco::Logger::setLevel("", priority);
    }
    ~EveryLogger()
    {
        Poco::Logger::setLevel("", Poco::Message::PRIO_INFORMATION);
        Poco::Logger::setChannel("", nullptr);
    }
    EveryLogger(const EveryLogger&) = delete;
    EveryLogger& operator=(const EveryLogger&) = delete;

    std::vector<std::string> texts() const { return _channel->texts(); }

    /// The text without separators and in upper case, so that a hexadecimal key shows as its
    /// digits however it was dumped.
    static std::string squeezed(const std::string& text)
    {
        std::string result;
        for (const char c : text)
        {
            if (c != ' ' && c != ':' && c != '-' && c != ',')
                result.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        }
        return result;
    }

    /// The hexadecimal (both octet orders, squeezed) and decimal forms of a key.
    static std::vector<std::string> formsOf(std::uint32_t key)
    {
        const std::uint32_t swapped =
            ((key & 0xFFu) << 24) | ((key & 0xFF00u) << 8) | ((key >> 8) & 0xFF00u) | (key >> 24);
        char big[9];
        char little[9];
        std::snprintf(big, sizeof big, "%08X", key);
        std::snprintf(little, sizeof little, "%08X", swapped);
        return {big, little, std::to_string(key), std::to_string(swapped)};
    }

    /// The squeezed hexadecimal form of key octets.
    static std::string formOf(const std::vector<std::uint8_t>& octets)
    {
        std::string text;
        char digits[3];
        for (const std::uint8_t b : octets)
        {
            std::snprintf(digits, sizeof digits, "%02X", b);
            text += digits;
        }
        return text;
    }

    /// The squeezed hexadecimal forms of every run of `length` octets in a row of the key.
    static std::vector<std::string> runsOf(const std::vector<std::uint8_t>& key, std::size_t length)
    {
        std::vector<std::string> forms;
        for (std::size_t at = 0; at + length <= key.size(); ++at)
            forms.push_back(formOf(std::vector<std::uint8_t>(key.begin() + at, key.begin() + at + length)));
        return forms;
    }

private:
    CapturingChannel::Ptr _channel;
};

} // namespace tarvo::test
