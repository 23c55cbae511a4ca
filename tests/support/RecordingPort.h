#pragma once

#include "access/core/AccessPort.h"
#include "connector/Packet.h"

#include <Poco/Exception.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tarvo::test {

/// An access port whose transmit path records what it is given, or fails on demand.
class RecordingPort : public access::AccessPort
{
public:
    using access::AccessPort::AccessPort;
    ~RecordingPort() override { stopWorkers(); }

    std::vector<std::shared_ptr<connector::Packet>> sent() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return sent_;
    }

    /// While set, sending fails with Poco::IOException "wire cut".
    std::atomic<bool> failSend{false};

protected:
    void txImpl(std::shared_ptr<connector::Packet> packet) override
    {
        if (failSend)
            throw Poco::IOException("wire cut");
        std::lock_guard<std::mutex> lock(mutex_);
        sent_.push_back(std::move(packet));
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<connector::Packet>> sent_;
};

/// The milliseconds since the time point.
inline long elapsedMs(std::chrono::steady_clock::time_point since)
{
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
}

/// Polls `condition` every 2 ms for at most `milliseconds`; true once it holds.
template <typename Condition>
bool eventually(Condition condition, int milliseconds = 2000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace tarvo::test
