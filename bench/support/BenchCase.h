#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace tarvo::bench {

/// One figure a case must reach: a metric at most or at least a bound. The metrics are
/// "ns" (real time per operation), "allocs" (heap allocations per operation), "ratio" (the
/// case's time over its reference's), "ratio_beyond_pauses" (the same ratio after the case's
/// own counter "pauses_ns", the time per operation spent in waits its protocol prescribes, was
/// taken off its time) and any counter the case sets itself. With `per` the
/// metric is divided by that other metric first (allocations per entry, say).
struct Goal
{
    enum Bound
    {
        AtMost,
        AtLeast
    };

    std::string metric;
    Bound bound;
    double value;
    std::string per = {};
};

/// A benchmark case: the library's way of doing some work and a hand-written reference that
/// reads or writes the same bytes with plain shifts and masks, the floor for that work. Both run
/// as benchmarks of their own ("<name>" and "<name>/reference"); the summary after the run
/// shows each case beside its reference, the ratio of their times and whether its goals hold,
/// so that a figure means the same on any machine.
struct BenchCase
{
    using Function = void (*)(benchmark::State&);

    std::string name;
    Function subject;
    Function reference;
    std::vector<Goal> goals;
    /// Counters of the case to show in the summary besides time and allocations.
    std::vector<std::string> shown;
    /// A fixed number of iterations for both benchmarks (a case that takes percentiles over
    /// them); 0 lets Google Benchmark choose.
    benchmark::IterationCount iterations = 0;

    /// Registers both benchmarks and keeps the case for the summary; returns true, so that a
    /// case file can register its cases from the initialiser of a namespace-scope constant.
    static bool add(BenchCase benchCase);
    static const std::vector<BenchCase>& all();
    static std::string referenceName(const std::string& name);
};

} // namespace tarvo::bench
