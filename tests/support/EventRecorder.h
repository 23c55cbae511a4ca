#pragma once

#include "connector/Connector.h"

#include <boost/signals2/connection.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace tarvo::test {

/// Records the events a connector raises (signals must be enabled on it).
///
/// The record is shared with the slot: a call that the notification worker started just
/// before the recorder went away still has somewhere to write.
class EventRecorder
{
public:
    explicit EventRecorder(connector::Connector& connector)
        : _record(std::make_shared<Record>())
        , _connection(connector.getEventSignal().connect([record = _record](unsigned long event) {
            std::lock_guard<std::mutex> lock(record->mutex);
            record->events.push_back(event);
            record->changed.notify_all();
        }))
    {
    }

    std::vector<unsigned long> events() const
    {
        std::lock_guard<std::mutex> lock(_record->mutex);
        return _record->events;
    }

    /// Bounded wait until `event` was raised at least once.
    bool waitFor(unsigned long event, std::chrono::milliseconds limit = std::chrono::milliseconds(2000))
    {
        std::unique_lock<std::mutex> lock(_record->mutex);
        return _record->changed.wait_for(lock, limit, [&] {
            return std::find(_record->events.begin(), _record->events.end(), event) != _record->events.end();
        });
    }

    bool contains(unsigned long event) const
    {
        const auto all = events();
        return std::find(all.begin(), all.end(), event) != all.end();
    }

    void clear()
    {
        std::lock_guard<std::mutex> lock(_record->mutex);
        _record->events.clear();
    }

private:
    struct Record
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<unsigned long> events;
    };

    std::shared_ptr<Record> _record;
    boost::signals2::scoped_connection _connection;
};

} // namespace tarvo::test
