#pragma once

#include <Poco/AutoPtr.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Poco {
class Channel;
class Formatter;
namespace Dynamic {
class Var;
}
} // namespace Poco

namespace tarvo::utility {

/// Holds the log line pattern and installs log outputs on every logger; also
/// renders values (bytes, words, dynamic values) as text for log lines.
class LoggerFormatter
{
public:
    static const std::string& DefaultFormat;

    LoggerFormatter();
    explicit LoggerFormatter(const std::string& pattern);

    void setFormat(const std::string& pattern);
    const std::string& getFormat() const;
    /// A formatter of the pattern with local times: what initLogger puts in front of an output.
    Poco::AutoPtr<Poco::Formatter> makeFormatter() const;

    // Log outputs. Each replaces the output of the root logger and of every
    // existing logger; levels are left alone. The loggers share one SwitchingChannel
    // whose target each set-up replaces, so a set-up may run while other threads log:
    // a record in flight ends on the output it began with, every later one goes to the
    // new output. The installed channel never lets an exception out of a log call: a
    // target that cannot be opened or written loses the line instead of failing the
    // code that logs.

    void initLogger(const Poco::AutoPtr<Poco::Channel>& channel) const;
    void initRootConsoleLogger() const;
    /// Remote syslog over UDP to address ("host[:port]"), facility user, RFC 5424 form.
    void initRootRemoteLogger(const std::string& address, const std::string& name) const;
    /// Appends to path, creating its directories and the file first where possible.
    void initRootFileLogger(const std::string& path) const;
    /// Appends to "logfile_<pid>.txt" in the working directory.
    void initRootFileLogger() const;

    // Rendering

    /// Bytes as "{:02X}" separated by single blanks.
    static std::string toHex(const uint8_t* data, std::size_t count);
    static std::string toHex(const std::vector<uint8_t>& bytes);
    /// Words as "{:04X}" separated by single blanks.
    static std::string toHex(const uint16_t* data, std::size_t count);
    static std::string toHex(const std::vector<uint16_t>& words);
    /// Every inner vector as toHex(bytes), joined by ", ".
    static std::string toHex(const std::vector<std::vector<uint8_t>>& list);
    /// Decimal values separated by single blanks.
    static std::string toString(const int* data, std::size_t count);
    static std::string toString(const std::vector<int32_t>& values);

    /// Reads blank-separated hexadecimal tokens ("1F", "0x1f") as bytes, lowest 8 bits each.
    /// Throws Poco::SyntaxException "Not a valid hexadecimal integer" on a bad or empty token.
    static std::vector<uint8_t> parseHex(const std::string& text);

    /// Text of a dynamic value for log lines; 8-, 16- and 32-bit unsigned integers show
    /// their decimal and/or hexadecimal form as chosen. Never throws: "?" on failure.
    static std::string toString(const Poco::Dynamic::Var& value, bool hex, bool decimal);

private:
    std::string _format;
};

} // namespace tarvo::utility
