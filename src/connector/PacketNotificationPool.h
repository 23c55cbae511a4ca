#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace tarvo::connector {

class Packet;
class PacketNotification;

/// Makes the notifications of the receive and transmit roads and takes their room back when the
/// last holder lets go, so that a steady flow reuses the same blocks instead of allocating one
/// per notification on the routing thread and freeing it on a reader's (which makes the threads
/// queue up in the allocator). One mutex, held for a push or a pop and never while taking
/// another lock, guards the free blocks; at most MaxFreeBlocks are kept.
///
/// A notification holds a share of the pool, so the pool outlives every notification it made.
class PacketNotificationPool : public std::enable_shared_from_this<PacketNotificationPool>
{
public:
    static constexpr std::size_t MaxFreeBlocks = 1024;

    /// The pool of the process, shared by every connector; never destroyed.
    static std::shared_ptr<PacketNotificationPool> instance();

    PacketNotificationPool();
    ~PacketNotificationPool();

    PacketNotificationPool(const PacketNotificationPool&) = delete;
    PacketNotificationPool& operator=(const PacketNotificationPool&) = delete;

    std::shared_ptr<PacketNotification> make(std::shared_ptr<Packet> packet, int direction);
    std::shared_ptr<PacketNotification> make(unsigned long event);

    /// Blocks kept for reuse, for diagnostics.
    std::size_t freeBlocks() const;

    // The block interface of the allocator behind make(); every block has the same size.
    void* take(std::size_t size);
    void give(void* block, std::size_t size) noexcept;

private:
    mutable std::mutex mutex_;
    std::vector<void*> free_;
    std::size_t blockSize_ = 0;
};

} // namespace tarvo::connector
