// The logger functions of the C interface.
#include "tarvo_logger.h"

#include "VanticBoundary.h"
#include "VanticCallbackScope.h"
#include "VanticLogDelivery.h"
#include "utility/LoggerFormatter.h"
#include "utility/LoggerInitializer.h"

#include <Poco/Channel.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>
#include <Poco/Mutex.h>
#include <Poco/SingletonHolder.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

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
    /// The thread ends once it has delivered what was queued; whoever replaced the output
    /// joins it.
    ~CallbackLoggerChannel() override { _delivery->end(); }

    tarvo_log_callback_t _callback;
    std::shared_ptr<VanticLogDelivery> _delivery;
};

using Clock = VanticLogDelivery::Clock;

/// How long a set-up waits for a replaced callback to be given the lines queued for it.
constexpr std::chrono::milliseconds FlushWait(5000);
/// How long the end of the process waits for the same.
constexpr std::chrono::milliseconds ExitFlushWait(2000);

/// The deliveries of callback outputs whose threads were not joined yet: the current output's,
/// when it is a callback, and those of the callbacks replaced since. At process exit the
/// current one is flushed too; a thread that does not end in time is left to finish by itself.
class CallbackDeliveries
{
public:
    CallbackDeliveries() = default;
    CallbackDeliveries(const CallbackDeliveries&) = delete;
    CallbackDeliveries& operator=(const CallbackDeliveries&) = delete;

    ~CallbackDeliveries()
    {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            retire(std::move(_current));
        }
        join(Clock::now() + ExitFlushWait);
        std::lock_guard<std::mutex> lock(_mutex);
        for (const auto& delivery : _ended)
            delivery->detach();
    }

    /// Starts the delivery of a callback output (null for an output that is no callback) after
    /// the last one started, installs the output and records the delivery, all under one lock,
    /// so that the record follows the installs in their order; the delivery replaced is told
    /// to end.
    template <typename Install>
    void replace(std::shared_ptr<VanticLogDelivery> delivery, Install&& install)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (delivery)
        {
            delivery->start(_latest);
            _latest = delivery;
        }
        try
        {
            install();
        }
        catch (...)
        {
            retire(std::move(delivery));
            throw;
        }
        retire(std::exchange(_current, std::move(delivery)));
    }

    /// Joins each ended delivery whose thread ends before the deadline; the others stay.
    void join(Clock::time_point deadline)
    {
        std::vector<std::shared_ptr<VanticLogDelivery>> ended;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            ended = _ended;
        }
        std::vector<const VanticLogDelivery*> joined;
        for (const auto& delivery : ended)
        {
            if (delivery->join(deadline))
                joined.push_back(delivery.get());
        }
        std::lock_guard<std::mutex> lock(_mutex);
        _ended.erase(std::remove_if(_ended.begin(), _ended.end(),
                                    [&joined](const std::shared_ptr<VanticLogDelivery>& delivery) {
                                        return std::find(joined.begin(), joined.end(), delivery.get()) != joined.end();
                                    }),
                     _ended.end());
    }

private:
    void retire(std::shared_ptr<VanticLogDelivery> delivery)
    {
        if (!delivery)
            return;
        delivery->end();
        _ended.push_back(std::move(delivery));
    }

    std::mutex _mutex;
    std::shared_ptr<VanticLogDelivery> _current;
    std::vector<std::shared_ptr<VanticLogDelivery>> _ended;
    /// The delivery started last, which the next one follows.
    std::weak_ptr<VanticLogDelivery> _latest;
};

CallbackDeliveries& callbackDeliveries()
{
    static CallbackDeliveries deliveries;
    return deliveries;
}

/// Replaces the log output with what install sets up. A callback replaced gets the lines
/// queued for it before this returns, and its thread is joined, unless this runs on a thread
/// that runs host code: on a delivery thread (the callback chose another output) or in a
/// handler of an access port, where the wait could be for this very thread. There the old
/// delivery finishes by itself and a later set-up, or the end of the process, joins it.
template <typename Install>
void setUpOutput(Install&& install, std::shared_ptr<VanticLogDelivery> delivery = nullptr)
{
    CallbackDeliveries& deliveries = callbackDeliveries();
    deliveries.replace(std::move(delivery), install);
    const bool mayWait = !VanticLogDelivery::onDeliveryThread() && !VanticCallbackScope::active();
    deliveries.join(mayWait ? Clock::now() + FlushWait : Clock::now());
}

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
