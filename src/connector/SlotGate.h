#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace tarvo::connector {

/// Lets the owner of a slot end its deliveries for good: after close() has returned,
/// no call through the gate is running on another thread and none starts any more.
///
/// Disconnecting a signals2 connection does not wait for a slot call that is already
/// running; a slot that calls through a gate held by shared pointer does. close()
/// called from inside a call (the slot ends its own owner) does not wait for that call.
class SlotGate
{
public:
    SlotGate() = default;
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

    /// Closes the gate and waits for calls running on other threads.
    void close();
    bool isOpen() const;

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

    mutable std::mutex _mutex;
    std::condition_variable _idle;
    bool _open = true;
    std::vector<std::thread::id> _callers;
};

} // namespace tarvo::connector
