// The logger functions of the C interface.
#include "tarvo_logger.h"

#include "VanticBoundary.h"
#include "VanticLogDeliveries.h"
#include "VanticLogDelivery.h"
#include "utility/Lasting.h"
#include "utility/LoggerFormatter.h"
#include "utility/LoggerInitializer.h"

#include <Poco/Channel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>
#include <Poco/Mutex.h>

#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

using tarvo::utility::LoggerFormatter;
using tarvo::utility::LoggerInitializer;

namespace {

/// Hands each formatted line with its priority to the host's log callback, through a delivery
/// of its own (VanticLogDelivery): the line is queued on the thread that logs, and the
/// delivery's thread calls the callback, one line at a time in the order logged. So the
/// callback never runs on a thread that logs, nor under a lock of the library, and what it
/// logs itself (or makes the library log) is dropped instead of coming back to it.
class CallbackLoggerChannel : public Poco::Channel
{
public:
    explicit CallbackLoggerChannel(tarvo_log_callback_t callback)
        : _callback(callback)
        , _delivery(std::make_shared<VanticLogDelivery>(_callback, LoggerFormatter().makeFormatter()))
    {
    }

    const std::shared_ptr<VanticLogDelivery>& delivery() const { return _delivery; }

    void log(const Poco::Message& message) override
    {
        _delivery->post(static_cast<uint8_t>(message.getPriority()), message.getText());
    }

private:
    /// The thread ends once it has delivered what was queued, or once the set-up that replaced
    /// the output has given up waiting for that (VanticLogDeliveries).
    ~CallbackLoggerChannel() override { _delivery->end(); }

    tarvo_log_callback_t _callback;
    std::shared_ptr<VanticLogDelivery> _delivery;
};

/// How long a set-up waits for a replaced callback to be given the lines queued for it.
constexpr std::chrono::milliseconds FlushWait(5000);
/// How long the end of the process waits for the same.
constexpr std::chrono::milliseconds ExitFlushWait(2000);

void endCallbackDeliveries();

/// The process that registered endCallbackDeliveries. A child forked from it inherits the
/// registration but no delivery thread: a wait there would be for a thread that is not there.
std::atomic<pid_t> deliveriesArrangedIn{0};

/// The deliveries of the callback outputs. They are never destroyed: a callback that still runs
/// after the end of the process stopped waiting for it may set up another output. The end of the
/// process flushes them (in the place of a destructor, registered at the same moment).
VanticLogDeliveries& callbackDeliveries()
{
    static VanticLogDeliveries& deliveries =
        tarvo::utility::lasting(std::make_unique<VanticLogDeliveries>(FlushWait, ExitFlushWait));
    static const bool flushedAtExit = [] {
        deliveriesArrangedIn = getpid();
        return std::atexit(endCallbackDeliveries) == 0;
    }();
    (void)flushedAtExit;
    return deliveries;
}

void endCallbackDeliveries()
{
    // In a forked child the deliveries and their callbacks are the parent's: nothing is done.
    if (getpid() == deliveriesArrangedIn.load())
        callbackDeliveries().endOfProcess();
}

/// Replaces the log output with what install sets up. A callback replaced is called no more
/// once this returns, but for a call that runs then (VanticLogDeliveries); the lines it had not
/// had by then are counted in a warning on the new output.
template <typename Install>
void setUpOutput(Install&& install, std::shared_ptr<VanticLogDelivery> delivery = nullptr)
{
    // On a delivery thread (a callback choosing another output) the set-up's own lines, the
    // announcement and the warning, reach the new output all the same.
    const VanticLogDelivery::SetUpScope scope;
    const std::size_t dropped = callbackDeliveries().replace(std::move(delivery), install);
    if (dropped != 0)
        Poco::Logger::get(VanticLogDelivery::WarningSource).warning(VanticLogDelivery::abandonedText(dropped));
}

constexpr std::size_t FormatBufferSize = 1024;

/// The buffer of tarvo_logger_ex and the mutex that guards it; never destroyed, so a callback
/// that still runs while the process ends formats into it as before.
struct FormatArea
{
    Poco::FastMutex mutex;
    std::array<char, FormatBufferSize> buffer{};
};

FormatArea& formatArea()
{
    static FormatArea& area = tarvo::utility::lasting(std::make_unique<FormatArea>());
    return area;
}

Poco::Logger& vanticLogger()
{
    // A share of the logger of its own, never let go: a callback may still log while the
    // process ends, after the registry of the loggers let go of its own shares.
    static Poco::Logger::Ptr& logger =
        tarvo::utility::lasting(std::make_unique<Poco::Logger::Ptr>(&Poco::Logger::get("tarvo.vantic"), true));
    return *logger;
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

/// Formats into buffer; a text longer than it is cut to its size less the terminating NUL.
bool formatInto(char* buffer, std::size_t size, const char* format, std::va_list arguments, std::string& text)
{
    if (std::vsnprintf(buffer, size, format, arguments) < 0)
        return false;
    text = buffer;
    return true;
}

/// Formats into the shared buffer under its mutex and copies the result out. False when
/// formatting failed.
bool formatText(const char* format, std::va_list arguments, std::string& text) noexcept
{
    bool formatted = false;
    VanticBoundary::silent([&] {
        FormatArea& area = formatArea();
        Poco::FastMutex::ScopedLock lock(area.mutex);
        formatted = formatInto(area.buffer.data(), area.buffer.size(), format, arguments, text);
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
    VanticBoundary::silent([] { setUpOutput([] { LoggerInitializer::initRootConsoleLogger(std::string()); }); });
}

void tarvo_logger_file(void)
{
    VanticBoundary::silent([] { setUpOutput([] { LoggerInitializer::initRootFileLogger(std::string()); }); });
}

void tarvo_logger_file_ex(const char* file_name)
{
    if (file_name == nullptr)
        return;
    VanticBoundary::silent([file_name] {
        setUpOutput([file_name] {
            LoggerFormatter().initRootFileLogger(file_name);
            announce("File Logger Started");
        });
    });
}

void tarvo_logger_syslog(const char* address, const char* name)
{
    if (address == nullptr || name == nullptr)
        return;
    VanticBoundary::silent(
        [address, name] { setUpOutput([address, name] { LoggerInitializer::initRootRemoteLogger(address, name); }); });
}

void tarvo_logger_set_callback(tarvo_log_callback_t callback)
{
    // The channel calls through the pointer on every line: a null one would leave the
    // library without working output, so the current output stays.
    if (callback == nullptr)
        return;
    VanticBoundary::silent([callback] {
        Poco::AutoPtr<CallbackLoggerChannel> channel(new CallbackLoggerChannel(callback));
        const std::shared_ptr<VanticLogDelivery> delivery = channel->delivery();
        setUpOutput(
            [&channel] {
                LoggerFormatter().initLogger(channel);
                // This share goes while the set-up's lock is held. The channel's last share goes
                // inside POCO's formatting channel, where ThreadSanitizer cannot see it, on the
                // thread of a later set-up (under the same lock) or of a line in flight then: so
                // this release is ordered before it also for ThreadSanitizer.
                channel.reset();
                announce("Callback Logger Started");
            },
            delivery);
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
