#pragma once

#include "connector/Connector.h"

#include <boost/signals2/connection.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace tarvo::test {

/// Records the events a connector raises (signals must be enabled on it).
class EventRecorder
{
public:
    explicit EventRecorder(connector::Connector& connector)
        : _connection(connector.getEventSignal().connect([this](unsigned long event) {
              std::lock_guard<std::mutex> lock(_mutex);
              _events.push_back(event);
              _changed.notify_all();
          }))
    {
    }

    std::vector<unsigned long> events() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _events;
    }

    /// Bounded wait until `event` was raised at least once.
    bool waitFor(unsigned long event, std::chrono::milliseconds limit = std::chrono::milliseconds(2000))
    {
        std::unique_lock<std::mutex> lock(_mutex);
        return _changed.wait_for(lock, limit,
                                 [&] { return std::find(_events.begin(), _events.end(), event) != _events.end(); });
    }

    bool contains(unsigned long event) const
    {
        const auto all = events();
        return std::find(all.begin(), all.end(), event) != all.end();
    }

    void clear()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _events.clear();
    }

private:
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<unsigned long> _events;
    boost::signals2::scoped_connection _connection;
};

} // namespace tarvo::test
