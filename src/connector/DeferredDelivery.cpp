#include "connector/DeferredDelivery.h"

#include "connector/Connector.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace tarvo::connector {

namespace {

/// The innermost delivery of the thread.
thread_local DeferredDelivery* innermost = nullptr;

/// Runs the function of deliver() when the last share of it goes: late once a share went to a
/// connector whose wait could not be made.
class Then
{
public:
    explicit Then(std::function<void(bool)> then)
        : _then(std::move(then))
    {
    }
    ~Then()
    {
        try
        {
            _then(_late);
        }
        catch (...)
        {
        }
    }
    Then(const Then&) = delete;
    Then& operator=(const Then&) = delete;

    /// A share goes to a connector whose wait could not be made.
    void markLate() { _late = true; }

private:
    std::function<void(bool)> _then;
    bool _late = false;
};

} // namespace

DeferredDelivery::DeferredDelivery()
    : _outer(innermost)
{
    innermost = this;
}

DeferredDelivery::~DeferredDelivery()
{
    deliver();
    innermost = _outer;
}

void DeferredDelivery::cover(Connector& connector, unsigned how)
{
    const auto covered = std::find_if(_covered.begin(), _covered.end(),
                                      [&connector](const Covered& entry) { return entry.connector == &connector; });
    if ((how & Hold) != 0 && (covered == _covered.end() || (covered->how & Hold) == 0))
        connector.holdSignals(true);
    if (covered != _covered.end())
        covered->how |= how;
    else
        _covered.push_back({&connector, how, false});
}

void DeferredDelivery::deliver(std::function<void(bool late)> then) noexcept
{
    std::vector<Covered> covered;
    covered.swap(_covered);
    std::shared_ptr<Then> share;
    try
    {
        if (then)
            share = std::make_shared<Then>(std::move(then));
    }
    catch (...)
    {
        // Without room for the share the function runs at the end, after the waits made.
    }
    for (const Covered& entry : covered)
    {
        try
        {
            if ((entry.how & Hold) != 0)
                entry.connector->holdSignals(false);
            if (!entry.deferred && (entry.how & Settle) == 0)
                continue;
            // A wait that could not be made: the function goes after what is still on its way.
            if (!entry.connector->settleSignals(true) && share)
            {
                share->markLate();
                entry.connector->whenSignalsDelivered([share] {});
            }
        }
        catch (...)
        {
        }
    }
    if (!share && then)
    {
        try
        {
            then(false);
        }
        catch (...)
        {
        }
    }
}

bool DeferredDelivery::defer(Connector& connector)
{
    for (DeferredDelivery* delivery = innermost; delivery != nullptr; delivery = delivery->_outer)
    {
        for (Covered& entry : delivery->_covered)
        {
            if (entry.connector == &connector)
            {
                entry.deferred = true;
                return true;
            }
        }
    }
    return false;
}

} // namespace tarvo::connector
