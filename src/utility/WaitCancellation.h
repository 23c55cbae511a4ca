#pragma once

#include <Poco/Exception.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace tarvo::utility {

/// What a wait throws when the cancellation bound to its thread ends it.
POCO_DECLARE_EXCEPTION(, WaitCancelledException, Poco::Exception)

/// A cancellation of the waits of one thread, for a worker whose pass blocks in code that knows
/// nothing of the worker (a send into a port that waits for its acknowledgement and its
/// confirmation). The worker binds the cancellation to its thread for the pass (Scope); the
/// waits that honour it (private receive queues, ScopedSemaphore) ask the thread's cancellation
/// between short slices and register a wake for their own wait meanwhile, so that cancel(), from
/// any thread, ends them at once with WaitCancelledException. A thread without a bound
/// cancellation waits as before.
class WaitCancellation
{
public:
    /// The longest a wait that honours the cancellation blocks before it asks again, in case a
    /// wake came just before the wait began.
    static constexpr long SliceMilliseconds = 50;

    WaitCancellation() = default;
    WaitCancellation(const WaitCancellation&) = delete;
    WaitCancellation& operator=(const WaitCancellation&) = delete;

    /// Marks the cancellation and wakes the waits registered now; from any thread.
    void cancel();
    /// Clears the mark and endedAWait(); for the owner, between two uses.
    void reset();
    bool isCancelled() const;
    /// WaitCancelledException when it is cancelled.
    void throwIfCancelled() const;
    /// Whether a wait ended with WaitCancelledException since the last reset(): what it was
    /// waiting for did not happen, whatever its caller made of the exception.
    bool endedAWait() const;

    /// The cancellation bound to the calling thread, or null.
    static WaitCancellation* current();
    /// WaitCancelledException when the calling thread's cancellation is set; nothing without one.
    static void throwIfCurrentCancelled();

    /// Binds the cancellation to the calling thread for its lifetime; the one bound before is
    /// bound again afterwards.
    class Scope
    {
    public:
        explicit Scope(WaitCancellation& cancellation);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        WaitCancellation* _previous;
    };

    /// Registers `wake` with the cancellation for its lifetime: a cancel() meanwhile calls it
    /// (under the cancellation's lock: it must only wake, never wait).
    class Wake
    {
    public:
        Wake(WaitCancellation& cancellation, std::function<void()> wake);
        ~Wake();
        Wake(const Wake&) = delete;
        Wake& operator=(const Wake&) = delete;

    private:
        WaitCancellation& _cancellation;
        std::function<void()> _wake;
    };

private:
    std::atomic<bool> _cancelled{false};
    mutable std::atomic<bool> _endedAWait{false};
    std::mutex _mutex;
    std::vector<const std::function<void()>*> _wakes;
};

} // namespace tarvo::utility
