#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace tarvo::bench {

/// The console output of Google Benchmark, followed by a summary of every registered case:
/// its time and allocations per operation beside its reference's, the ratio of the two and
/// whether each goal holds. With repetitions the summary takes the medians.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

    /// The number of goals that did not hold in the summary printed last.
    int missedGoals() const { return missed_; }

private:
    struct Figures
    {
        double nanoseconds = 0;
        std::map<std::string, double> counters;
        bool fromMedian = false;
    };

    const Figures* find(const std::string& name) const;

    std::map<std::string, Figures> figures_;
    int missed_ = 0;
};

} // namespace tarvo::bench
