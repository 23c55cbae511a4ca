/*
 * Turns two readings of the program-wide allocation counter into one benchmark figure.
 */
#include "support/AllocationScope.h"

#include "support/AllocationCounter.h"

namespace tarvo::bench {

AllocationScope::AllocationScope(benchmark::State& state)
    : state_(state)
    , start_(AllocationCounter::count())
{
}

AllocationScope::~AllocationScope()
{
    // Read first, because inserting the counter entry below can itself allocate.
    const auto allocations = static_cast<double>(AllocationCounter::count() - start_);
    state_.counters["allocs"] = benchmark::Counter(allocations, benchmark::Counter::kAvgIterations);
}

} // namespace tarvo::bench
