#include "VanticAccessHolder.h"

#include "VanticAccess.h"
#include "VanticError.h"
#include "access/core/AccessPortException.h"
#include "connector/CallbackThreadLoop.h"
#include "connector/CallbackThreadManager.h"
#include "tarvo_error.h"

#include <Poco/Logger.h>

#include <atomic>
#include <cstdint>
#include <limits>

namespace {

/// The last key drawn; 0 before the first.
std::atomic<std::int32_t> lastKey{0};

/// Makes what the ports use while the registry closes them at exit: made before the
/// registry, it is destroyed after it.
bool makeWhatOutlivesTheRegistry()
{
    VanticError::instance();
    tarvo::connector::CallbackThreadManager::getThreadPool();
    tarvo::connector::CallbackThread::Loop::logger();
    Poco::Logger::get("tarvo.vantic.access");
    return true;
}

} // namespace

VanticAccessHolder& VanticAccessHolder::instance()
{
    static const bool outlivers = makeWhatOutlivesTheRegistry();
    static VanticAccessHolder holder;
    (void)outlivers;
    return holder;
}

int VanticAccessHolder::create()
{
    unsigned int key = 0;
    {
        Poco::FastMutex::ScopedLock lock(_mutex);
        do
            key = getNextCallbackKey();
        while (_accessPorts.count(key) != 0);
    }
    // Made outside the lock; no other create draws this key before the counter comes round.
    auto facade = std::make_shared<VanticAccess>(static_cast<int>(key));
    Poco::FastMutex::ScopedLock lock(_mutex);
    _accessPorts.emplace(key, std::move(facade));
    return static_cast<int>(key);
}

std::shared_ptr<VanticAccess> VanticAccessHolder::get(int handle) const
{
    {
        Poco::FastMutex::ScopedLock lock(_mutex);
        const auto entry = _accessPorts.find(static_cast<unsigned int>(handle));
        if (entry != _accessPorts.end())
            return entry->second;
    }
    throw tarvo::access::AccessPortException(TARVO_ERROR_UNKNOWN_ACCESS_PORT);
}

std::shared_ptr<VanticAccess> VanticAccessHolder::lookup(int handle)
{
    return instance().get(handle);
}

int VanticAccessHolder::release(int handle)
{
    std::shared_ptr<VanticAccess> facade;
    {
        Poco::FastMutex::ScopedLock lock(_mutex);
        const auto entry = _accessPorts.find(static_cast<unsigned int>(handle));
        if (entry == _accessPorts.end())
            return 0;
        facade = std::move(entry->second);
        _accessPorts.erase(entry);
    }
    facade->close();
    return 1;
}

unsigned int VanticAccessHolder::getNextCallbackKey()
{
    std::int32_t last = lastKey.load();
    std::int32_t next = 0;
    do
        next = last == std::numeric_limits<std::int32_t>::max() ? 1 : last + 1;
    while (!lastKey.compare_exchange_weak(last, next));
    return static_cast<unsigned int>(next);
}

void VanticAccessHolder::setLastKey(int key)
{
    lastKey.store(key);
}
