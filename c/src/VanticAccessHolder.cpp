/*
 * Keeps the process-wide registry that maps integer handles to shared facades, and draws the keys
 * for handles and telegram callbacks alike. The map is touched only under _mutex, while facades
 * are built, released and destroyed outside it. A facade whose last owner lets go inside a
 * callback is parked in VanticRetirement, and later create, find or release calls made outside
 * callbacks collect and destroy it.
 */
#include "VanticAccessHolder.h"

#include "VanticAccess.h"
#include "VanticCallbackScope.h"
#include "VanticExit.h"
#include "VanticRetirement.h"
#include "access/core/AccessPortException.h"
#include "tarvo_error.h"
#include "utility/Lasting.h"

#include <fmt/format.h>

#include <atomic>
#include <cstdint>
#include <limits>

namespace {

/// The one process-wide key counter: the last key drawn, 0 before the first.
std::atomic<std::int32_t> lastKey{0};

/// How long the registry, at exit, waits for handlers still running on notification workers.
constexpr long ExitHandlerWaitMilliseconds = 2000;

} // namespace

VanticAccessHolder& VanticAccessHolder::instance()
{
    static VanticAccessHolder& holder =
        tarvo::utility::lasting(std::unique_ptr<VanticAccessHolder>(new VanticAccessHolder));
    // A static initialiser, so the exit handling is arranged once, after the holder exists.
    static const bool arranged = (VanticExit::arrange(), true);
    (void)arranged;
    return holder;
}

// The map itself accounts for one owner, so a count of 2 or more means that someone else holds the
// facade at this moment.
bool VanticAccessHolder::inUse() const
{
    Poco::FastMutex::ScopedLock lock(_mutex);
    for (const auto& entry : _accessPorts)
    {
        if (entry.second.use_count() > 1)
            return true;
    }
    return false;
}

// The map is emptied by a swap, so facades are destroyed without _mutex held. Retired ones are
// taken twice: once for those already parked, once for those parked by handlers that finished
// during the wait.
void VanticAccessHolder::endAtExit()
{
    std::map<unsigned int, std::shared_ptr<VanticAccess>> ports;
    std::vector<std::shared_ptr<void>> retired;
    {
        Poco::FastMutex::ScopedLock lock(_mutex);
        ports.swap(_accessPorts);
    }
    retired = VanticRetirement::instance().take();
    ports.clear();
    retired.clear();
    // A handler that is still running holds its facade; once it lets go, inside its scope,
    // the facade waits in the retirement and goes here, off the worker.
    VanticCallbackScope::waitUntilNoneActive(ExitHandlerWaitMilliseconds);
    retired = VanticRetirement::instance().take();
    retired.clear();
}

int VanticAccessHolder::create()
{
    unsigned int key = 0;
    std::vector<std::shared_ptr<void>> retired;
    {
        Poco::FastMutex::ScopedLock lock(_mutex);
        retired = takeRetired();
        do
            key = getNextCallbackKey();
        while (_accessPorts.count(key) != 0);
    }
    // Destroys the collected facades before a new one is built, and with _mutex free.
    retired.clear();
    // Made outside the lock; no other create draws this key before the counter comes round.
    std::shared_ptr<VanticAccess> facade(std::make_unique<VanticAccess>(static_cast<int>(key)).release(), &destroy);
    Poco::FastMutex::ScopedLock lock(_mutex);
    _accessPorts.emplace(key, std::move(facade));
    return static_cast<int>(key);
}

// The reference owns nothing: it stays valid only while the registry or another owner keeps the
// facade. Use find or lookup to hold it.
VanticAccess& VanticAccessHolder::get(int handle) const
{
    if (const auto facade = find(handle))
        return *facade;
    throw tarvo::access::AccessPortException(TARVO_ERROR_UNKNOWN_ACCESS_PORT);
}

std::shared_ptr<VanticAccess> VanticAccessHolder::find(int handle) const
{
    // Declared before the lock, so on either return the lock is released first and the retired
    // facades are destroyed after it.
    std::vector<std::shared_ptr<void>> retired;
    {
        Poco::FastMutex::ScopedLock lock(_mutex);
        retired = takeRetired();
        const auto entry = _accessPorts.find(static_cast<unsigned int>(handle));
        if (entry != _accessPorts.end())
            return entry->second;
    }
    return nullptr;
}

std::shared_ptr<VanticAccess> VanticAccessHolder::lookup(int handle)
{
    if (auto facade = instance().find(handle))
        return facade;
    throw tarvo::access::AccessPortException(fmt::format("Unknown access-port handle {}", handle),
                                             TARVO_ERROR_UNKNOWN_ACCESS_PORT);
}

// Returns 1 if the handle was registered, 0 if not, so a second release of the same handle gives
// 0. The entry goes first, so no new lookup finds a facade that is being released.
int VanticAccessHolder::release(int handle)
{
    std::shared_ptr<VanticAccess> facade;
    std::vector<std::shared_ptr<void>> retired;
    {
        Poco::FastMutex::ScopedLock lock(_mutex);
        retired = takeRetired();
        const auto entry = _accessPorts.find(static_cast<unsigned int>(handle));
        if (entry == _accessPorts.end())
            return 0;
        facade = std::move(entry->second);
        _accessPorts.erase(entry);
    }
    facade->release();
    return 1;
}

// The deleter of each facade. Outside a callback, owned deletes it on return; inside one, it is
// handed to the retirement, so its destructor does not run on the worker that is still calling
// through it.
void VanticAccessHolder::destroy(VanticAccess* facade) noexcept
{
    std::unique_ptr<VanticAccess> owned(facade);
    if (!VanticCallbackScope::active())
        return;
    try
    {
        VanticRetirement::instance().dispose(std::shared_ptr<VanticAccess>(std::move(owned)));
    }
    catch (...)
    {
        // Without room to keep it the facade goes here after all.
    }
}

// Lock-free draw. A failed exchange reloads last, and next is computed again. After 2147483647
// comes 1, so keys stay positive when cast to int, but they can repeat, which is why callers check
// their own map.
unsigned int VanticAccessHolder::getNextCallbackKey()
{
    std::int32_t last = lastKey.load();
    std::int32_t next = 0;
    do
        next = last == std::numeric_limits<std::int32_t>::max() ? 1 : last + 1;
    while (!lastKey.compare_exchange_weak(last, next));
    return static_cast<unsigned int>(next);
}

// The value counts as already drawn: after setLastKey(41) the next key is 42.
void VanticAccessHolder::setLastKey(int key)
{
    lastKey.store(key);
}

// Returns nothing inside a callback, since the caller would then destroy the facades on that very
// worker.
std::vector<std::shared_ptr<void>> VanticAccessHolder::takeRetired()
{
    if (VanticCallbackScope::active())
        return {};
    return VanticRetirement::instance().take();
}
