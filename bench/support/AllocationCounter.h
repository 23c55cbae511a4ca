#pragma once

#include <cstdint>

namespace tarvo::bench {

/// The heap allocations of the benchmark program so far. The program replaces the global
/// operator new (every form) with one that counts and forwards to malloc; allocations of
/// every thread count, so a case that hands work to other threads sees theirs as well.
class AllocationCounter
{
public:
    AllocationCounter() = delete;

    static std::uint64_t count();
};

} // namespace tarvo::bench
