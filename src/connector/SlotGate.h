#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace tarvo::connector {

/// Lets the owner of a slot end its deliveries for good: after close() has returned, no
/// call through the gate starts any more and, as the gate's rule says, none is running on
/// another thread.
///
/// Disconnecting a signals2 connection does not wait for a slot call that is already
/// running; a slot that calls through a gate held by shared pointer does. close() called
/// from inside a call of the same gate (the slot ends its own owner) does not wait for that
/// call.
///
/// A gate whose rule is InsideACallNoWait serves slots that call code which may itself end
/// other such slots (a host's callbacks on two notification workers that remove each other):
/// its close() made on a thread that is inside a call through any gate does not wait for the
/// calls running on other threads either, since such a call may be waiting for the closing
/// thread. The gate is closed all the same, so the function is not called again; only a call
/// already running elsewhere may still run when close() returns.
class SlotGate
{
public:
    /// What close() waits for.
    enum Rule
    {
        /// Every call running on another thread: what the calls use may go once close()
        /// returns.
        AlwaysWait,
        /// As AlwaysWait, unless close() is called inside a call through a gate.
        InsideACallNoWait
    };

    explicit SlotGate(Rule rule = AlwaysWait);
    SlotGate(const SlotGate&) = delete;
    SlotGate& operator=(const SlotGate&) = delete;

    /// Runs f unless the gate is closed; false when it was closed.
    template <typename F>
    bool call(F&& f)
    {
        if (!enter())
            return false;
        Leave leave(*this);
        f();
        return true;
    }

    /// Closes the gate and waits for the calls its rule names.
    void close();
    bool isOpen() const;

    /// Whether the calling thread is inside a call through any gate.
    static bool insideACall();

private:
    struct Leave
    {
        explicit Leave(SlotGate& gate)
            : gate(gate)
        {
        }
        ~Leave() { gate.leave(); }
        SlotGate& gate;
    };

    bool enter();
    void leave();

    const Rule _rule;
    mutable std::mutex _mutex;
    std::condition_variable _idle;
    bool _open = true;
    std::vector<std::thread::id> _callers;
};

} // namespace tarvo::connector
