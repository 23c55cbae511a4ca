#include "VanticLogDeliveries.h"

#include "VanticCallbackScope.h"

#include <algorithm>
#include <utility>

VanticLogDeliveries::VanticLogDeliveries(std::chrono::milliseconds flushWait, std::chrono::milliseconds exitWait)
    : _flushWait(flushWait)
    , _exitWait(exitWait)
{
}

std::size_t VanticLogDeliveries::replace(std::shared_ptr<VanticLogDelivery> delivery, const Install& install)
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (delivery && _closed)
            return 0;
        if (delivery)
        {
            delivery->start(_latest);
            _latest = delivery;
        }
        try
        {
            install();
        }
        catch (...)
        {
            retire(std::move(delivery));
            throw;
        }
        retire(std::exchange(_current, std::move(delivery)));
    }
    const bool mayWait = !VanticLogDelivery::onDeliveryThread() && !VanticCallbackScope::active();
    return flush(mayWait ? Clock::now() + _flushWait : Clock::now());
}

void VanticLogDeliveries::endOfProcess()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _closed = true;
        retire(std::move(_current));
    }
    flush(Clock::now() + _exitWait);
    std::lock_guard<std::mutex> lock(_mutex);
    for (const auto& delivery : _ended)
        delivery->detach();
    // Nothing is held that no thread needs: the object itself is never destroyed.
    if (_ended.empty())
        std::vector<std::shared_ptr<VanticLogDelivery>>().swap(_ended);
    _latest.reset();
}

std::size_t VanticLogDeliveries::flush(Clock::time_point deadline)
{
    std::vector<std::shared_ptr<VanticLogDelivery>> ended;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        ended = _ended;
    }
    std::size_t dropped = 0;
    std::vector<const VanticLogDelivery*> joined;
    // Oldest first: a delivery's thread waits for the one before it.
    for (const auto& delivery : ended)
    {
        // An abandoned delivery has nothing left to deliver; only a call of its sink that ran
        // when it was abandoned may still run, and no set-up needs to see that end.
        if (delivery->join(delivery->abandoned() ? Clock::now() : deadline))
            joined.push_back(delivery.get());
        else
            dropped += delivery->abandon();
    }
    std::lock_guard<std::mutex> lock(_mutex);
    _ended.erase(std::remove_if(_ended.begin(), _ended.end(),
                                [&joined](const std::shared_ptr<VanticLogDelivery>& delivery) {
                                    return std::find(joined.begin(), joined.end(), delivery.get()) != joined.end();
                                }),
                 _ended.end());
    return dropped;
}

void VanticLogDeliveries::retire(std::shared_ptr<VanticLogDelivery> delivery)
{
    if (!delivery)
        return;
    delivery->end();
    _ended.push_back(std::move(delivery));
}
