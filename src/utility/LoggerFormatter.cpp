#include "utility/LoggerFormatter.h"

#include "utility/Lasting.h"
#include "utility/SwitchingChannel.h"
#include "utility/TextUtilities.h"

#include <Poco/ConsoleChannel.h>
#include <Poco/Dynamic/Var.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/FileChannel.h>
#include <Poco/FormattingChannel.h>
#include <Poco/Logger.h>
#include <Poco/Net/RemoteSyslogChannel.h>
#include <Poco/NumberParser.h>
#include <Poco/Path.h>
#include <Poco/PatternFormatter.h>
#include <Poco/Process.h>
#include <Poco/String.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <mutex>
#include <tuple>

namespace tarvo::utility {

namespace {

/// How a held unsigned integer renders: its type and the width of its hexadecimal form.
template <typename T, int HexDigits>
struct IntegerForm
{
    using Type = T;
    static constexpr int digits = HexDigits;
};

using IntegerForms = std::tuple<IntegerForm<uint8_t, 2>, IntegerForm<uint16_t, 4>, IntegerForm<uint32_t, 8>>;

/// Held list types that render the same whatever the flags.
using ListTypes = std::tuple<std::vector<uint8_t>, std::vector<uint16_t>, std::vector<int32_t>,
                             std::vector<std::vector<uint8_t>>>;

template <typename Form>
bool renderInteger(const Poco::Dynamic::Var& value, bool hex, bool decimal, std::string& out)
{
    using T = typename Form::Type;
    if (value.type() != typeid(T))
        return false;
    const auto number = static_cast<uint32_t>(value.extract<T>());
    if (decimal)
        out = fmt::format("{}", number);
    if (hex && decimal)
        out += " = ";
    if (hex)
        out += fmt::format("0x{:0{}X}", number, Form::digits);
    return true;
}

std::string renderList(const std::vector<uint8_t>& v) { return LoggerFormatter::toHex(v); }
std::string renderList(const std::vector<uint16_t>& v) { return LoggerFormatter::toHex(v); }
std::string renderList(const std::vector<int32_t>& v) { return LoggerFormatter::toString(v); }
std::string renderList(const std::vector<std::vector<uint8_t>>& v) { return LoggerFormatter::toHex(v); }

template <typename List>
bool renderListValue(const Poco::Dynamic::Var& value, std::string& out)
{
    if (value.type() != typeid(List))
        return false;
    out = renderList(value.extract<List>());
    return true;
}

template <typename... Forms, typename... Lists>
std::string render(const Poco::Dynamic::Var& value, bool hex, bool decimal, std::tuple<Forms...>*,
                   std::tuple<Lists...>*)
{
    std::string out;
    if ((renderInteger<Forms>(value, hex, decimal, out) || ...) || (renderListValue<Lists>(value, out) || ...))
        return out;
    return value.convert<std::string>();
}

/// Sits in front of every installed output so that logging never throws into the
/// caller: a file or syslog target that cannot be opened (or a write that fails)
/// drops the line. There is nowhere sensible to report such a failure but the log itself.
class NonThrowingChannel : public Poco::Channel
{
public:
    explicit NonThrowingChannel(const Poco::AutoPtr<Poco::Channel>& inner)
        : _inner(inner)
    {
    }

    void open() override { guarded([this] { _inner->open(); }); }
    void close() override { guarded([this] { _inner->close(); }); }
    void log(const Poco::Message& message) override { guarded([&] { _inner->log(message); }); }
    void setProperty(const std::string& name, const std::string& value) override { _inner->setProperty(name, value); }
    std::string getProperty(const std::string& name) const override { return _inner->getProperty(name); }

private:
    ~NonThrowingChannel() override = default;

    template <typename Step>
    static void guarded(Step&& step) noexcept
    {
        try
        {
            step();
        }
        catch (...)
        {
        }
    }

    Poco::AutoPtr<Poco::Channel> _inner;
};

/// Gives the logger the switching channel unless it has it already: loggers created after
/// the first set-up inherit it, and those already on it are left untouched.
void installSwitchingChannel(Poco::Logger& logger, const SwitchingChannel::Ptr& switching)
{
    if (logger.getChannel().get() != switching.get())
        logger.setChannel(switching);
}

} // namespace

const std::string& LoggerFormatter::DefaultFormat = utility::lastingText("%Y-%m-%d %H:%M:%S.%i %q [%s] %t");

LoggerFormatter::LoggerFormatter()
    : _format(DefaultFormat)
{
}

LoggerFormatter::LoggerFormatter(const std::string& pattern)
    : _format(pattern)
{
}

void LoggerFormatter::setFormat(const std::string& pattern)
{
    _format = pattern;
}

const std::string& LoggerFormatter::getFormat() const
{
    return _format;
}

Poco::AutoPtr<Poco::Formatter> LoggerFormatter::makeFormatter() const
{
    Poco::AutoPtr<Poco::Formatter> formatter(new Poco::PatternFormatter(_format));
    formatter->setProperty(Poco::PatternFormatter::PROP_TIMES, "local");
    return formatter;
}

void LoggerFormatter::initLogger(const Poco::AutoPtr<Poco::Channel>& channel) const
{
    Poco::AutoPtr<Poco::Channel> formatting(new Poco::FormattingChannel(makeFormatter(), channel));
    Poco::AutoPtr<Poco::Channel> installed(new NonThrowingChannel(formatting));

    // One set-up at a time. The loggers keep the switching channel that the first set-up
    // gave them (the root logger's tells which); later set-ups only replace its target, so
    // no logger's channel is written while other threads may be logging through it. The
    // mutex is never destroyed: a log callback that still runs while the process ends may
    // set up another output.
    static std::mutex setUpMutex;
    std::lock_guard<std::mutex> lock(setUpMutex);
    Poco::Logger& root = Poco::Logger::root();
    SwitchingChannel::Ptr switching = root.getChannel().cast<SwitchingChannel>();
    if (switching.isNull())
        switching = new SwitchingChannel;
    switching->setTarget(installed);
    installSwitchingChannel(root, switching);
    std::vector<std::string> names;
    Poco::Logger::names(names);
    for (const std::string& name : names)
    {
        if (Poco::Logger::Ptr logger = Poco::Logger::has(name))
            installSwitchingChannel(*logger, switching);
    }
}

void LoggerFormatter::initRootConsoleLogger() const
{
    initLogger(new Poco::ConsoleChannel);
}

void LoggerFormatter::initRootRemoteLogger(const std::string& address, const std::string& name) const
{
    initLogger(new Poco::Net::RemoteSyslogChannel(address, name, Poco::Net::RemoteSyslogChannel::SYSLOG_USER, false));
}

void LoggerFormatter::initRootFileLogger(const std::string& path) const
{
    // Best effort: when the directory or file cannot be made, the channel is installed
    // all the same and simply drops lines it cannot write.
    try
    {
        const Poco::Path filePath(path);
        const Poco::Path parent = filePath.parent();
        if (!parent.toString().empty())
            Poco::File(parent).createDirectories();
        Poco::File(filePath).createFile();
    }
    catch (const Poco::Exception&)
    {
    }
    initLogger(new Poco::FileChannel(path));
}

void LoggerFormatter::initRootFileLogger() const
{
    initRootFileLogger(Poco::Path::current() + fmt::format("logfile_{}.txt", Poco::Process::id()));
}

std::string LoggerFormatter::toHex(const uint8_t* data, std::size_t count)
{
    return count == 0 ? std::string() : fmt::format("{:02X}", fmt::join(data, data + count, " "));
}

std::string LoggerFormatter::toHex(const std::vector<uint8_t>& bytes)
{
    return toHex(bytes.data(), bytes.size());
}

std::string LoggerFormatter::toHex(const uint16_t* data, std::size_t count)
{
    return count == 0 ? std::string() : fmt::format("{:04X}", fmt::join(data, data + count, " "));
}

std::string LoggerFormatter::toHex(const std::vector<uint16_t>& words)
{
    return toHex(words.data(), words.size());
}

std::string LoggerFormatter::toHex(const std::vector<std::vector<uint8_t>>& list)
{
    std::string text;
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        if (i != 0)
            text += ", ";
        text += toHex(list[i]);
    }
    return text;
}

std::string LoggerFormatter::toString(const int* data, std::size_t count)
{
    return count == 0 ? std::string() : fmt::format("{}", fmt::join(data, data + count, " "));
}

std::string LoggerFormatter::toString(const std::vector<int32_t>& values)
{
    return toString(values.data(), values.size());
}

std::vector<uint8_t> LoggerFormatter::parseHex(const std::string& text)
{
    std::vector<uint8_t> bytes;
    if (text.empty())
        return bytes;
    for (const std::string& token : split(text, " "))
    {
        unsigned number = 0;
        // The token is left out of the message: these texts may carry key material.
        if (!Poco::NumberParser::tryParseHex(Poco::trim(token), number))
            throw Poco::SyntaxException("Not a valid hexadecimal integer");
        bytes.push_back(static_cast<uint8_t>(number & 0xFF));
    }
    return bytes;
}

std::string LoggerFormatter::toString(const Poco::Dynamic::Var& value, bool hex, bool decimal)
{
    if (value.isEmpty())
        return "is empty";
    try
    {
        return render(value, hex, decimal, static_cast<IntegerForms*>(nullptr), static_cast<ListTypes*>(nullptr));
    }
    catch (...)
    {
        return "?";
    }
}

} // namespace tarvo::utility
