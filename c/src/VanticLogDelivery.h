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
/// The queue is bounded and posting never waits: a line that finds it full is dropped and
/// counted, and the count reaches the callback as one warning line once there is room again,
/// in the place of the lines lost. A line posted on the thread of any delivery is dropped: what
/// a callback logs itself, or makes the library log, does not come back to it.
///
/// Deliveries follow one another: the thread of a delivery started after another one delivers
/// its first line only once that one has ended, so two callbacks never run at the same time and
/// the lines keep their order across a change of output.
///
/// The thread holds its delivery while it runs, so a delivery let go before its thread ended
/// (end without join, or a join that ran out of time) stays whole until the thread is done.
class VanticLogDelivery : public std::enable_shared_from_this<VanticLogDelivery>
{
public:
    using Sink = std::function<void(uint8_t priority, const char* text)>;
    using Clock = std::chrono::steady_clock;

    static constexpr std::size_t DefaultCapacity = 4096;
    /// How long a delivery's thread waits for the one it follows before it delivers all the same.
    static constexpr std::chrono::milliseconds FollowWait{5000};
    /// The logger name in the warning about dropped lines.
    static const std::string WarningSource;

    /// A delivery to `sink` of at most `capacity` queued lines. `formatter` renders the warning
    /// about dropped lines as the other lines were rendered; without one it is its bare text.
    /// Made with make_shared; lines posted before start wait for it.
    VanticLogDelivery(Sink sink, Poco::AutoPtr<Poco::Formatter> formatter, std::size_t capacity = DefaultCapacity);
    ~VanticLogDelivery();

    VanticLogDelivery(const VanticLogDelivery&) = delete;
    VanticLogDelivery& operator=(const VanticLogDelivery&) = delete;

    /// Starts the thread, once; it delivers after `predecessor` has ended (or FollowWait passed).
    void start(const std::weak_ptr<VanticLogDelivery>& predecessor = {});

    /// Queues a line; never waits for the thread. Dropped on a delivery thread and after end.
    void post(uint8_t priority, const std::string& text);

    /// Lets the thread end once it has delivered every line posted before; later lines are
    /// dropped. Returns at once.
    void end();

    /// Waits, until `deadline` at the latest, for the thread to end after end(), and joins it.
    /// True once joined (or when it never started); false when the thread still runs, and
    /// always on its own thread.
    bool join(Clock::time_point deadline);

    /// Leaves a thread that did not end to finish by itself (it holds its delivery).
    void detach();

    /// True on the thread of any delivery.
    static bool onDeliveryThread();

    /// The text of the warning about `count` dropped lines.
    static std::string droppedText(std::size_t count);

private:
    struct Line
    {
        uint8_t priority = 0;
        std::string text;
        /// Lines dropped just before this one.
        std::size_t droppedBefore = 0;
    };

    void run(const std::weak_ptr<VanticLogDelivery>& predecessor);
    /// Takes the next line (and the lines dropped before it); false when the thread is to end.
    bool next(Line& line);
    void deliver(uint8_t priority, const char* text) noexcept;
    void deliverDropped(std::size_t count) noexcept;

    const Sink _sink;
    Poco::AutoPtr<Poco::Formatter> _formatter;

    const std::size_t _capacity;

    std::mutex _mutex;
    std::condition_variable _posted;
    std::condition_variable _finished;
    /// A ring of _capacity slots from _first on, _count of them taken; the slots up to the
    /// last one ever taken exist.
    std::vector<Line> _lines;
    std::size_t _first = 0;
    std::size_t _count = 0;
    std::size_t _dropped = 0;
    bool _ending = false;
    bool _done = false;

    /// Started, joined and detached by one caller at a time.
    std::mutex _threadMutex;
    bool _started = false;
    std::thread _thread;
};
