/*
 * Gives connector tests a packet maker and a recorder that stores what a connector's signals
 * deliver. The recorder's slots run on the delivering thread and append to lists under one mutex,
 * while the test thread reads copies taken under the same mutex. The connector must outlive the
 * recorder, whose destructor still calls it.
 */
#pragma once

#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/RecordingPort.h"
#include "connector/Connector.h"
#include "connector/Packet.h"

#include <Poco/Logger.h>
#include <Poco/Message.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvo::test {

inline std::shared_ptr<connector::Packet> makePacket(std::vector<uint8_t> bytes)
{
    return std::make_shared<connector::Packet>(bytes);
}

/// Records what a connector's signals deliver, and on which thread.
class SignalRecorder
{
public:
    // The slots capture this, so a recorder has to stay where it was built. Its mutex already
    // rules out copying and moving, and an array of recorders must be initialized in place.
    explicit SignalRecorder(connector::Connector& connector)
        : _connector(connector)
    {
        _connections.emplace_back(connector.getEventSignal().connect([this](unsigned long event) {
            std::lock_guard<std::mutex> lock(_mutex);
            _events.push_back(event);
            // Shared with the packet slot: an entry's position counts events and packets together,
            // in order of arrival.
            _threads.push_back(std::this_thread::get_id());
            _changed.notify_all();
        }));
        _connections.emplace_back(connector.getPacketSignalRx().connect([this](std::shared_ptr<connector::Packet> p) {
            std::lock_guard<std::mutex> lock(_mutex);
            _received.push_back(std::move(p));
            _threads.push_back(std::this_thread::get_id());
            _changed.notify_all();
        }));
        // Level changes are stored as pairs of new and old level, without a thread id.
        _connections.emplace_back(connector.getQueueSignal().connect([this](int current, int previous) {
            std::lock_guard<std::mutex> lock(_mutex);
            _levels.emplace_back(current, previous);
        }));
    }

    /// The worker is stopped before the slots go, so that none runs on a dead recorder.
    ~SignalRecorder() { _connector.disableSignals(); }

    // Pass false to leave out event 12, so that property writes made during an open or close do
    // not disturb the expected sequence.
    std::vector<unsigned long> events(bool withPropertyEvents = true) const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        std::vector<unsigned long> out;
        for (auto e : _events)
            if (withPropertyEvents || e != connector::Connector::EventPropertyModified)
                out.push_back(e);
        return out;
    }
    std::vector<std::shared_ptr<connector::Packet>> received() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _received;
    }
    std::vector<std::pair<int, int>> levels() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _levels;
    }
    std::vector<std::thread::id> threads() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _threads;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _events.clear();
        _received.clear();
        _levels.clear();
        _threads.clear();
    }

private:
    connector::Connector& _connector;
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<unsigned long> _events;
    std::vector<std::shared_ptr<connector::Packet>> _received;
    std::vector<std::pair<int, int>> _levels;
    std::vector<std::thread::id> _threads;
    // Declared last, so the connections are the first members to be destroyed and are cut before
    // the lists and the mutex go.
    std::vector<boost::signals2::scoped_connection> _connections;
};

} // namespace tarvo::test
