#pragma once

#include <Poco/AutoPtr.h>
#include <Poco/Formatter.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/// Hands log lines to a host's log callback on a thread of its own, "Log Callback": one line at
/// a time, in the order they were posted. A thread that logs only queues its line, so the
/// callback never runs on it, nor under a lock it may hold, and may call the library as any
/// host thread does.
///
/// The queue is bounded in lines and in the bytes of their text, and posting never waits: a
/// line that does not fit is dropped and counted, and the count reaches the callback as one
/// warning line once there is room again, in the place of the lines lost. A line posted on the
/// thread of any delivery is dropped (outside a SetUpScope): what a callback logs itself, or
/// makes the library log, does not come back to it.
///
/// Deliveries follow one another: the thread of a delivery started after another one makes its
/// first call of the sink only once that one has made its last, however long that call takes,
/// so two callbacks never run at the same time and the lines keep their order across a change
/// of output. abandon() stops a delivery that cannot be waited for: it calls its sink no more,
/// but for a call running at that moment.
///
/// The thread holds its delivery while it runs, so a delivery let go before its thread ended
/// (end without join, or a join that ran out of time) stays whole until the thread is done.
class VanticLogDelivery : public std::enable_shared_from_this<VanticLogDelivery>
{
public:
    using Sink = std::function<void(uint8_t priority, const char* text)>;
    using Clock = std::chrono::steady_clock;

    static constexpr std::size_t DefaultCapacity = 4096;
    /// The bytes of text the queue holds at most, beside its DefaultCapacity lines.
    static constexpr std::size_t DefaultByteCapacity = 4 * 1024 * 1024;
    /// The logger name in the warning about dropped lines.
    static const std::string& WarningSource;

    /// While it lives, a line posted on the calling thread is queued also when that is the
    /// thread of a delivery: a set-up of another output, made inside a callback, announces
    /// itself on the new output as every set-up does. Scopes nest.
    class SetUpScope
    {
    public:
        SetUpScope();
        ~SetUpScope();

        SetUpScope(const SetUpScope&) = delete;
        SetUpScope& operator=(const SetUpScope&) = delete;
    };

    /// A delivery to `sink` of at most `capacity` queued lines and `byteCapacity` bytes of
    /// queued text. `formatter` renders the warning about dropped lines as the other lines were
    /// rendered; without one it is its bare text. Made with make_shared; lines posted before
    /// start wait for it.
    VanticLogDelivery(Sink sink, Poco::AutoPtr<Poco::Formatter> formatter, std::size_t capacity = DefaultCapacity,
                      std::size_t byteCapacity = DefaultByteCapacity);
    ~VanticLogDelivery();

    VanticLogDelivery(const VanticLogDelivery&) = delete;
    VanticLogDelivery& operator=(const VanticLogDelivery&) = delete;

    /// Starts the thread, once; its first call of the sink comes after the last call of
    /// `predecessor`'s sink has returned.
    void start(const std::weak_ptr<VanticLogDelivery>& predecessor = {});

    /// Queues a line; never waits for the thread. Dropped on a delivery thread and after end;
    /// dropped and counted when the queue has no room for it (a line longer than the whole byte
    /// capacity never fits).
    void post(uint8_t priority, const std::string& text);

    /// Lets the thread end once it has delivered every line posted before; later lines are
    /// dropped. Returns at once.
    void end();

    /// Ends the delivery without delivering what is queued: once a call of the sink that runs
    /// now has returned (or at once, when none runs) the thread ends, and the sink is never
    /// called again. Returns the number of lines dropped thereby, those counted as dropped
    /// before among them; 0 when called again. Returns at once.
    std::size_t abandon();

    /// True once abandon() was called.
    bool abandoned() const;

    /// Waits, until `deadline` at the latest, for the thread to make its last call of the sink
    /// after end() or abandon(), and joins it. True once joined (or when it never started);
    /// false when the thread still runs, and always on its own thread.
    bool join(Clock::time_point deadline);

    /// Leaves a thread that did not end to finish by itself (it holds its delivery).
    void detach();

    /// True on the thread of any delivery.
    static bool onDeliveryThread();

    /// The text of the warning about `count` lines dropped while the queue was full.
    static std::string droppedText(std::size_t count);
    /// The text of the warning about `count` lines dropped from the queue of a callback replaced
    /// before it had them.
    static std::string abandonedText(std::size_t count);

private:
    struct Line
    {
        uint8_t priority = 0;
        std::string text;
        /// Lines dropped just before this one; in what next() hands out, a warning instead of a line.
        std::size_t droppedBefore = 0;
    };

    void run(const std::weak_ptr<VanticLogDelivery>& predecessor);
    /// Takes what the sink is called with next: the warning about lines dropped before the next
    /// line, or that line. False when the thread is to end.
    bool next(Line& line);
    /// Waits until the thread has made its last call of the sink; false when the deadline passed.
    bool waitDone(Clock::time_point deadline);
    void waitDone();
    void deliver(uint8_t priority, const char* text) noexcept;
    void deliverDropped(std::size_t count) noexcept;

    const Sink _sink;
    Poco::AutoPtr<Poco::Formatter> _formatter;

    const std::size_t _capacity;
    const std::size_t _byteCapacity;

    mutable std::mutex _mutex;
    std::condition_variable _posted;
    std::condition_variable _finished;
    /// A ring of _capacity slots from _first on, _count of them taken; the slots up to the
    /// last one ever taken exist.
    std::vector<Line> _lines;
    std::size_t _first = 0;
    std::size_t _count = 0;
    /// The bytes of text of the _count lines.
    std::size_t _bytes = 0;
    std::size_t _dropped = 0;
    bool _ending = false;
    bool _abandoned = false;
    /// The thread has made its last call of the sink (or never will make one).
    bool _done = false;

    /// Started, joined and detached by one caller at a time.
    std::mutex _threadMutex;
    bool _started = false;
    std::thread _thread;
};
