#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

namespace tarvo::bench {

/// Counts the heap allocations between its construction and its end and records them per
/// iteration in the "allocs" counter. Construct it right before the timed loop, after any
/// warm-up that should not count.
class AllocationScope
{
public:
    explicit AllocationScope(benchmark::State& state);
    ~AllocationScope();

    AllocationScope(const AllocationScope&) = delete;
    AllocationScope& operator=(const AllocationScope&) = delete;

private:
    benchmark::State& state_;
    std::uint64_t start_;
};

} // namespace tarvo::bench
