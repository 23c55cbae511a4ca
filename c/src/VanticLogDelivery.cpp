#include "VanticLogDelivery.h"

#include "utility/Lasting.h"

#include <Poco/Message.h>
#include <fmt/format.h>

#include <algorithm>
#include <pthread.h>
#include <system_error>
#include <utility>

namespace {

/// The delivery whose thread this is; null on every other thread.
thread_local const VanticLogDelivery* deliveringHere = nullptr;

/// How many set-up scopes the thread is inside.
thread_local int settingUp = 0;

} // namespace

const std::string& VanticLogDelivery::WarningSource = tarvo::utility::lastingText("tarvo.vantic.logger");

VanticLogDelivery::SetUpScope::SetUpScope()
{
    ++settingUp;
}

VanticLogDelivery::SetUpScope::~SetUpScope()
{
    --settingUp;
}

VanticLogDelivery::VanticLogDelivery(Sink sink, Poco::AutoPtr<Poco::Formatter> formatter, std::size_t capacity,
                                     std::size_t byteCapacity)
    : _sink(std::move(sink))
    , _formatter(std::move(formatter))
    , _capacity(std::max<std::size_t>(capacity, 1))
    , _byteCapacity(byteCapacity)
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
    try
    {
        _thread = std::thread([self = shared_from_this(), predecessor] { self->run(predecessor); });
    }
    catch (const std::system_error&)
    {
        // No thread, no call: whoever follows or joins this delivery need not wait for it.
        {
            std::lock_guard<std::mutex> doneLock(_mutex);
            _ending = true;
            _done = true;
        }
        _finished.notify_all();
        throw;
    }
}

void VanticLogDelivery::post(uint8_t priority, const std::string& text)
{
    if (deliveringHere != nullptr && settingUp == 0)
        return;
    if (text.size() > _byteCapacity)
    {
        // It would never fit: counted without being copied.
        std::lock_guard<std::mutex> lock(_mutex);
        if (!_ending)
            ++_dropped;
        return;
    }
    // The one allocation of a line, made before the lock; the slot's old buffer leaves with it.
    std::string copy(text);
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_ending)
            return;
        if (_count == _capacity || copy.size() > _byteCapacity - _bytes)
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
        _bytes += slot.text.size();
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

std::size_t VanticLogDelivery::abandon()
{
    std::vector<Line> queued;
    std::size_t count = 0;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _ending = true;
        _abandoned = true;
        count = std::exchange(_dropped, 0);
        for (std::size_t i = 0; i < _count; ++i)
            count += 1 + _lines[(_first + i) % _capacity].droppedBefore;
        // Nothing is queued any more: the texts go outside the lock.
        queued.swap(_lines);
        _first = 0;
        _count = 0;
        _bytes = 0;
    }
    _posted.notify_one();
    return count;
}

bool VanticLogDelivery::abandoned() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _abandoned;
}

bool VanticLogDelivery::join(Clock::time_point deadline)
{
    if (deliveringHere == this)
        return false;
    {
        std::lock_guard<std::mutex> lock(_threadMutex);
        if (!_started)
            return true;
    }
    if (!waitDone(deadline))
        return false;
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

std::string VanticLogDelivery::abandonedText(std::size_t count)
{
    return fmt::format("Log lines dropped that were still queued for the log callback replaced: {}", count);
}

void VanticLogDelivery::run(const std::weak_ptr<VanticLogDelivery>& predecessor)
{
    deliveringHere = this;
    pthread_setname_np(pthread_self(), "Log Callback");
    if (const auto before = predecessor.lock())
        before->waitDone();
    for (;;)
    {
        Line line;
        if (!next(line))
            break;
        if (line.droppedBefore != 0)
            deliverDropped(line.droppedBefore);
        else
            deliver(line.priority, line.text.c_str());
    }
}

bool VanticLogDelivery::next(Line& line)
{
    std::unique_lock<std::mutex> lock(_mutex);
    _posted.wait(lock, [this] { return _count != 0 || _dropped != 0 || _ending; });
    if (_count != 0)
    {
        Line& slot = _lines[_first];
        // The warning about the lines dropped before this one goes first, as a call of its own.
        line.droppedBefore = std::exchange(slot.droppedBefore, 0);
        if (line.droppedBefore != 0)
            return true;
        line.priority = slot.priority;
        line.text.swap(slot.text);
        _bytes -= line.text.size();
        _first = (_first + 1) % _capacity;
        --_count;
        return true;
    }
    // The queue ran empty after lines were dropped: they are reported now, not with the next
    // line, which may be long in coming.
    line.droppedBefore = std::exchange(_dropped, 0);
    if (line.droppedBefore != 0)
        return true;
    // Ending, or abandoned (which emptied the queue): no call follows.
    _done = true;
    _finished.notify_all();
    return false;
}

bool VanticLogDelivery::waitDone(Clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(_mutex);
    return _finished.wait_until(lock, deadline, [this] { return _done; });
}

void VanticLogDelivery::waitDone()
{
    std::unique_lock<std::mutex> lock(_mutex);
    _finished.wait(lock, [this] { return _done; });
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
