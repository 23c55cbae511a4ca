#include "VanticLogDelivery.h"

#include <Poco/Message.h>
#include <fmt/format.h>

#include <algorithm>
#include <pthread.h>
#include <utility>

namespace {

/// The delivery whose thread this is; null on every other thread.
thread_local const VanticLogDelivery* deliveringHere = nullptr;

} // namespace

const std::string VanticLogDelivery::WarningSource = "tarvo.vantic.logger";

VanticLogDelivery::VanticLogDelivery(Sink sink, Poco::AutoPtr<Poco::Formatter> formatter, std::size_t capacity)
    : _sink(std::move(sink))
    , _formatter(std::move(formatter))
    , _capacity(std::max<std::size_t>(capacity, 1))
{
    // Room for every line at once; the slots are made as the first lines come.
    _lines.reserve(_capacity);
}

VanticLogDelivery::~VanticLogDelivery()
{
    // The thread let go of its delivery as its last step, so it is ending (or it is this one).
    if (_thread.joinable())
        _thread.detach();
}

void VanticLogDelivery::start(const std::weak_ptr<VanticLogDelivery>& predecessor)
{
    std::lock_guard<std::mutex> lock(_threadMutex);
    if (_started)
        return;
    _started = true;
    _thread = std::thread([self = shared_from_this(), predecessor] { self->run(predecessor); });
}

void VanticLogDelivery::post(uint8_t priority, const std::string& text)
{
    if (deliveringHere != nullptr)
        return;
    // The one allocation of a line, made before the lock; the slot's old buffer leaves with it.
    std::string copy(text);
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_ending)
            return;
        if (_count == _capacity)
        {
            ++_dropped;
            return;
        }
        const std::size_t at = (_first + _count) % _capacity;
        if (at == _lines.size())
            _lines.emplace_back();
        Line& slot = _lines[at];
        slot.priority = priority;
        slot.text.swap(copy);
        slot.droppedBefore = std::exchange(_dropped, 0);
        ++_count;
    }
    _posted.notify_one();
}

void VanticLogDelivery::end()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _ending = true;
    }
    _posted.notify_one();
}

bool VanticLogDelivery::join(Clock::time_point deadline)
{
    if (deliveringHere == this)
        return false;
    {
        std::lock_guard<std::mutex> lock(_threadMutex);
        if (!_thread.joinable())
            return true;
    }
    {
        std::unique_lock<std::mutex> lock(_mutex);
        if (!_finished.wait_until(lock, deadline, [this] { return _done; }))
            return false;
    }
    std::lock_guard<std::mutex> lock(_threadMutex);
    if (_thread.joinable())
        _thread.join();
    return true;
}

void VanticLogDelivery::detach()
{
    std::lock_guard<std::mutex> lock(_threadMutex);
    if (_thread.joinable())
        _thread.detach();
}

bool VanticLogDelivery::onDeliveryThread()
{
    return deliveringHere != nullptr;
}

std::string VanticLogDelivery::droppedText(std::size_t count)
{
    return fmt::format("Log lines dropped while the queue of the log callback was full: {}", count);
}

void VanticLogDelivery::run(const std::weak_ptr<VanticLogDelivery>& predecessor)
{
    deliveringHere = this;
    pthread_setname_np(pthread_self(), "Log Callback");
    if (const auto before = predecessor.lock())
        before->join(Clock::now() + FollowWait);
    for (;;)
    {
        Line line;
        if (!next(line))
            break;
        if (line.droppedBefore != 0)
            deliverDropped(line.droppedBefore);
        if (line.priority != 0)
            deliver(line.priority, line.text.c_str());
    }
}

bool VanticLogDelivery::next(Line& line)
{
    std::unique_lock<std::mutex> lock(_mutex);
    _posted.wait(lock, [this] { return _count != 0 || _dropped != 0 || _ending; });
    if (_count == 0)
    {
        // The queue ran empty after lines were dropped: they are reported now, not with the
        // next line, which may be long in coming.
        line.droppedBefore = std::exchange(_dropped, 0);
        if (line.droppedBefore != 0)
            return true;
        _done = true;
        _finished.notify_all();
        return false;
    }
    Line& slot = _lines[_first];
    line.priority = slot.priority;
    line.text.swap(slot.text);
    line.droppedBefore = std::exchange(slot.droppedBefore, 0);
    _first = (_first + 1) % _capacity;
    --_count;
    return true;
}

void VanticLogDelivery::deliver(uint8_t priority, const char* text) noexcept
{
    try
    {
        _sink(priority, text);
    }
    catch (...)
    {
        // A sink of the library's own may throw; the next line goes out all the same.
    }
}

void VanticLogDelivery::deliverDropped(std::size_t count) noexcept
{
    try
    {
        const Poco::Message message(WarningSource, droppedText(count), Poco::Message::PRIO_WARNING);
        std::string text;
        if (_formatter)
            _formatter->format(message, text);
        else
            text = message.getText();
        deliver(Poco::Message::PRIO_WARNING, text.c_str());
    }
    catch (...)
    {
        // Without room for the warning the count is lost; the lines that follow are not.
    }
}
