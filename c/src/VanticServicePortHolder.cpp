/*
 * Keeps the registry that maps integer handles to shared service-port facades. create adds an
 * entry, find and lookup hand out shared ownership, and erase or endAtExit takes entries away. The
 * map is only touched under _mutex, while detaching and destroying facades happens outside it.
 */
#include "VanticServicePortHolder.h"

#include "VanticAccessHolder.h"
#include "VanticBoundary.h"
#include "VanticServicePort.h"
#include "access/core/AccessPortException.h"
#include "tarvo_error.h"
#include "utility/Lasting.h"

#include <fmt/format.h>

VanticServicePortHolder& VanticServicePortHolder::instance()
{
    // The access-port registry first: it arranges the end of the process (VanticExit).
    static VanticAccessHolder& accessPorts = VanticAccessHolder::instance();
    static VanticServicePortHolder& holder =
        tarvo::utility::lasting(std::unique_ptr<VanticServicePortHolder>(new VanticServicePortHolder));
    (void)accessPorts;
    return holder;
}

bool VanticServicePortHolder::inUse() const
{
    // The map's own reference counts as 1, so anything above that means a caller still holds the
    // facade. The answer is a snapshot: such a caller can let go without taking the lock.
    std::lock_guard<std::mutex> lock(_mutex);
    for (const auto& entry : _servicePorts)
    {
        if (entry.second.use_count() > 1)
            return true;
    }
    return false;
}

void VanticServicePortHolder::endAtExit()
{
    std::map<unsigned int, std::shared_ptr<VanticServicePort>> ports;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Swapping empties the registry in one step, so other threads find no handle while the
        // facades are being destroyed.
        ports.swap(_servicePorts);
    }
    // Each facade unbinds itself as it goes (its destructor), outside the lock.
    ports.clear();
}

int VanticServicePortHolder::create(int accessPortHandle)
{
    return VanticBoundary::value(-1, [&] {
        // The facade is built before the lock is taken, so a slow or failing constructor neither
        // blocks other threads nor leaves an entry behind.
        auto facade = std::make_shared<VanticServicePort>(accessPortHandle);
        std::lock_guard<std::mutex> lock(_mutex);
        unsigned int key = 0;
        // Keys come from a source shared with VanticAccessHolder. If it yields 7 while 7 is still
        // registered, the loop draws again.
        do
            key = VanticAccessHolder::getNextCallbackKey();
        while (_servicePorts.count(key) != 0);
        _servicePorts.emplace(key, std::move(facade));
        return static_cast<int>(key);
    });
}

VanticServicePort& VanticServicePortHolder::get(int handle) const
{
    if (const auto facade = find(handle))
        return *facade;
    throw tarvo::access::AccessPortException(TARVO_ERROR_UNKNOWN_SERVICE_PORT);
}

std::shared_ptr<VanticServicePort> VanticServicePortHolder::find(int handle) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Undoes the cast made in create, so the int handle leads back to the same unsigned key.
    const auto entry = _servicePorts.find(static_cast<unsigned int>(handle));
    return entry != _servicePorts.end() ? entry->second : nullptr;
}

std::shared_ptr<VanticServicePort> VanticServicePortHolder::lookup(int handle)
{
    // The returned pointer shares ownership, so the facade outlives an erase of its handle on
    // another thread.
    if (auto facade = instance().find(handle))
        return facade;
    throw tarvo::access::AccessPortException(fmt::format("Unknown service-port handle {}", handle),
                                             TARVO_ERROR_UNKNOWN_SERVICE_PORT);
}

bool VanticServicePortHolder::has(int handle) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _servicePorts.count(static_cast<unsigned int>(handle)) != 0;
}

int VanticServicePortHolder::erase(int handle)
{
    return VanticBoundary::value(0, [&] {
        // Declared ahead of the second lock, so it is released after it: the last reference, and
        // with it the destructor, goes outside the mutex.
        std::shared_ptr<VanticServicePort> facade;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            const auto entry = _servicePorts.find(static_cast<unsigned int>(handle));
            if (entry == _servicePorts.end())
                return 0;
            facade = entry->second;
        }
        // Runs without the lock; if it throws, the entry stays registered.
        facade->detachAccessPort();
        std::lock_guard<std::mutex> lock(_mutex);
        // The pointer comparison matters because create may reuse a freed key, and then the same
        // handle would name a different facade.
        const auto entry = _servicePorts.find(static_cast<unsigned int>(handle));
        // A release of the same handle on another thread may have come first.
        if (entry == _servicePorts.end() || entry->second != facade)
            return 0;
        _servicePorts.erase(entry);
        return 1;
    });
}
