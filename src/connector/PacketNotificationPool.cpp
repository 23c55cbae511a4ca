/*
 * Recycles the memory of notifications through std::allocate_shared. make() passes a
 * PoolAllocator, whose allocate() calls take() and whose deallocate() calls give() once the last
 * strong and weak pointers are gone. take() pops a kept block or falls back to operator new;
 * give() keeps the block or frees it. The free list and the block size are guarded by one mutex.
 */
#include "connector/PacketNotificationPool.h"

#include "connector/PacketNotification.h"
#include "utility/Lasting.h"

#include <new>

namespace tarvo::connector {

namespace {

/// The allocator that allocate_shared rebinds to its control block: one block per
/// notification, from the pool and back to it.
template <typename T>
class PoolAllocator
{
public:
    using value_type = T;

    explicit PoolAllocator(std::shared_ptr<PacketNotificationPool> pool)
        : pool_(std::move(pool))
    {
    }
    template <typename U>
    PoolAllocator(const PoolAllocator<U>& other)
        : pool_(other.pool())
    {
    }

    T* allocate(std::size_t n)
    {
        // Arrays bypass the pool; deallocate() tests n in the same way, so that a block returns to
        // where it came from.
        if (n != 1)
            return static_cast<T*>(::operator new(n * sizeof(T)));
        return static_cast<T*>(pool_->take(sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        if (n != 1)
            ::operator delete(p);
        else
            pool_->give(p, sizeof(T));
    }

    const std::shared_ptr<PacketNotificationPool>& pool() const { return pool_; }

    template <typename U>
    bool operator==(const PoolAllocator<U>& other) const
    {
        return pool_ == other.pool();
    }
    template <typename U>
    bool operator!=(const PoolAllocator<U>& other) const
    {
        return pool_ != other.pool();
    }

private:
    std::shared_ptr<PacketNotificationPool> pool_;
};

} // namespace

std::shared_ptr<PacketNotificationPool> PacketNotificationPool::instance()
{
    // The share is kept until the process is gone: a worker may make a notification while the
    // process ends.
    static const std::shared_ptr<PacketNotificationPool>& pool = utility::lasting(
        std::make_unique<std::shared_ptr<PacketNotificationPool>>(std::make_shared<PacketNotificationPool>()));
    return pool;
}

PacketNotificationPool::PacketNotificationPool() = default;

PacketNotificationPool::~PacketNotificationPool()
{
    // Raw memory only: the notifications that lived here were destroyed before give() received
    // their blocks.
    for (void* block : free_)
        ::operator delete(block);
}

std::shared_ptr<PacketNotification> PacketNotificationPool::make(std::shared_ptr<Packet> packet, int direction)
{
    // shared_from_this() needs a pool that is itself owned by a shared_ptr, as instance() makes
    // it.
    return std::allocate_shared<PacketNotification>(PoolAllocator<PacketNotification>(shared_from_this()),
                                                    std::move(packet), direction);
}

std::shared_ptr<PacketNotification> PacketNotificationPool::make(unsigned long event)
{
    return std::allocate_shared<PacketNotification>(PoolAllocator<PacketNotification>(shared_from_this()), event);
}

std::size_t PacketNotificationPool::freeBlocks() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return free_.size();
}

void* PacketNotificationPool::take(std::size_t size)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Until the first give() the list is empty, so early calls allocate; later the block given
        // back last is reused first.
        if (size == blockSize_ && !free_.empty())
        {
            void* block = free_.back();
            free_.pop_back();
            return block;
        }
    }
    return ::operator new(size);
}

void PacketNotificationPool::give(void* block, std::size_t size) noexcept
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The first block given back fixes the one size the pool keeps; blocks of another size are
        // freed.
        if (blockSize_ == 0)
        {
            blockSize_ = size;
            // Room for every block the pool keeps, so that giving back never allocates.
            try
            {
                free_.reserve(MaxFreeBlocks);
            }
            catch (...)
            {
            }
        }
        // A push within the capacity cannot allocate, hence cannot throw out of this noexcept
        // method. After a failed reserve() there is no capacity, and blocks are freed instead of
        // kept.
        if (size == blockSize_ && free_.size() < free_.capacity())
        {
            free_.push_back(block);
            return;
        }
    }
    ::operator delete(block);
}

} // namespace tarvo::connector
