// The logger functions of the C interface.
#include "tarvo_logger.h"

#include "VanticBoundary.h"
#include "utility/LoggerFormatter.h"
#include "utility/LoggerInitializer.h"

#include <Poco/Channel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>
#include <Poco/Mutex.h>
#include <Poco/SingletonHolder.h>

#include <array>
#include <cstdarg>
#include <cstdio>
#include <string>

using tarvo::utility::LoggerFormatter;
using tarvo::utility::LoggerInitializer;

namespace {

/// Hands each formatted line with its priority to the host's log callback.
///
/// Takes no lock: the callback runs on whichever thread logs, on several at once when they
/// do. A line logged on a thread while that thread is inside the callback is dropped, so a
/// callback that logs (or makes a library call that fails and logs) does not call itself
/// again and again.
class CallbackLoggerChannel : public Poco::Channel
{
public:
    explicit CallbackLoggerChannel(tarvo_log_callback_t callback)
        : _callback(callback)
    {
    }

    void log(const Poco::Message& message) override
    {
        if (_inCallback)
            return;
        const Reentry reentry;
        _callback(static_cast<uint8_t>(message.getPriority()), message.getText().c_str());
    }

private:
    ~CallbackLoggerChannel() override = default;

    /// Marks this thread as inside the callback for its lifetime.
    struct Reentry
    {
        Reentry() { _inCallback = true; }
        ~Reentry() { _inCallback = false; }
        Reentry(const Reentry&) = delete;
        Reentry& operator=(const Reentry&) = delete;
    };

    static thread_local bool _inCallback;

    tarvo_log_callback_t _callback;
};

thread_local bool CallbackLoggerChannel::_inCallback = false;

constexpr std::size_t FormatBufferSize = 1024;

/// The buffer of tarvo_logger_ex and the mutex that guards it.
struct FormatArea
{
    Poco::FastMutex mutex;
    std::array<char, FormatBufferSize> buffer{};
};

FormatArea& formatArea()
{
    static Poco::SingletonHolder<FormatArea> holder;
    return *holder.get();
}

Poco::Logger& vanticLogger()
{
    static Poco::Logger& logger = Poco::Logger::get("tarvo.vantic");
    return logger;
}

bool isPriority(uint8_t priority)
{
    return priority >= Poco::Message::PRIO_FATAL && priority <= Poco::Message::PRIO_TRACE;
}

/// The record with which a set-up that LoggerInitializer has no ready-made form of
/// announces its output, as those do.
void announce(const char* text)
{
    poco_information(Poco::Logger::root(), text);
}

/// Formats into the shared buffer under its mutex and copies the result out; a text longer
/// than the buffer is cut to its size less the terminating NUL. False when formatting failed.
bool formatText(const char* format, std::va_list arguments, std::string& text) noexcept
{
    bool formatted = false;
    VanticBoundary::silent([&] {
        FormatArea& area = formatArea();
        Poco::FastMutex::ScopedLock lock(area.mutex);
        if (std::vsnprintf(area.buffer.data(), area.buffer.size(), format, arguments) < 0)
            return;
        text = area.buffer.data();
        formatted = true;
    });
    return formatted;
}

} // namespace

void tarvo_logger_set_level(uint8_t level)
{
    VanticBoundary::silent([level] { Poco::Logger::root().setLevel(level); });
}

void tarvo_logger_console(void)
{
    VanticBoundary::silent([] { LoggerInitializer::initRootConsoleLogger(std::string()); });
}

void tarvo_logger_file(void)
{
    VanticBoundary::silent([] { LoggerInitializer::initRootFileLogger(std::string()); });
}

void tarvo_logger_file_ex(const char* file_name)
{
    if (file_name == nullptr)
        return;
    VanticBoundary::silent([file_name] {
        LoggerFormatter().initRootFileLogger(file_name);
        announce("File Logger Started");
    });
}

void tarvo_logger_syslog(const char* address, const char* name)
{
    if (address == nullptr || name == nullptr)
        return;
    VanticBoundary::silent([address, name] { LoggerInitializer::initRootRemoteLogger(address, name); });
}

void tarvo_logger_set_callback(tarvo_log_callback_t callback)
{
    // The channel calls through the pointer on every line: a null one would leave the
    // library without working output, so the current output stays.
    if (callback == nullptr)
        return;
    VanticBoundary::silent([callback] {
        LoggerFormatter().initLogger(new CallbackLoggerChannel(callback));
        announce("Callback Logger Started");
    });
}

void tarvo_logger(uint8_t priority, const char* text)
{
    if (text == nullptr || !isPriority(priority))
        return;
    VanticBoundary::silent([priority, text] {
        vanticLogger().log(Poco::Message("tarvo.vantic", text, static_cast<Poco::Message::Priority>(priority)));
    });
}

void tarvo_logger_dump(uint8_t priority, const char* text, const uint8_t* data, uint32_t length)
{
    if (text == nullptr || (data == nullptr && length != 0) || !isPriority(priority))
        return;
    VanticBoundary::silent([=] { vanticLogger().dump(text, data, length, static_cast<Poco::Message::Priority>(priority)); });
}

void tarvo_logger_ex(uint8_t priority, const char* format, ...)
{
    if (format == nullptr)
        return;
    std::string text;
    std::va_list arguments;
    va_start(arguments, format);
    const bool formatted = formatText(format, arguments, text);
    va_end(arguments);
    if (formatted)
        tarvo_logger(priority, text.c_str());
}
