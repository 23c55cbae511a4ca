#include "connector/DeferredDelivery.h"

#include "connector/Connector.h"

#include <algorithm>

namespace tarvo::connector {

namespace {

/// The innermost delivery of the thread.
thread_local DeferredDelivery* innermost = nullptr;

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

void DeferredDelivery::cover(Connector& connector)
{
    const bool covered = std::any_of(_covered.begin(), _covered.end(),
                                     [&connector](const Covered& entry) { return entry.connector == &connector; });
    if (!covered)
        _covered.push_back({&connector, false});
}

void DeferredDelivery::deliver() noexcept
{
    std::vector<Covered> covered;
    covered.swap(_covered);
    for (const Covered& entry : covered)
    {
        if (entry.deferred)
            entry.connector->settleSignals();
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
