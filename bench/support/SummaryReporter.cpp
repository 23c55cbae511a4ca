/*
 * Adds a closing summary to Google Benchmark's console output, in which the registered cases are
 * set beside their references and their goals are judged. ReportRuns passes the runs on to the
 * console and condenses them into one set of figures per benchmark name. Finalize then looks up a
 * case and its reference by name, derives the ratios, prints them and counts the goals. It reads
 * what ReportRuns stored, so the runs have to be reported first, and the count of missed goals is
 * valid once it has returned.
 */
#include "support/SummaryReporter.h"

#include "support/BenchCase.h"

#include <fmt/format.h>

#include <ostream>

namespace tarvo::bench {

namespace {

// Gives -1 for a name that is not in the map, so a lookup adds no entry to it.
double metricOf(const std::map<std::string, double>& metrics, const std::string& name)
{
    const auto it = metrics.find(name);
    return it == metrics.end() ? -1.0 : it->second;
}

double goalMetric(const std::map<std::string, double>& metrics, const Goal& goal)
{
    const double value = metricOf(metrics, goal.metric);
    if (goal.per.empty())
        return value;
    // A missing divisor comes back as -1 and fails the test below just as zero does, so neither is
    // divided by. With 20 allocs per 10 entries the goal is judged on 2.
    const double divisor = metricOf(metrics, goal.per);
    return divisor > 0 ? value / divisor : -1.0;
}

std::string goalText(const Goal& goal)
{
    const std::string metric = goal.per.empty() ? goal.metric : goal.metric + " per " + goal.per;
    return fmt::format("{} {} {}", metric, goal.bound == Goal::AtMost ? "<=" : ">=", goal.value);
}

} // namespace

void SummaryReporter::ReportRuns(const std::vector<Run>& runs)
{
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
    {
        if (run.error_occurred)
            continue;
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        if (run.run_type == Run::RT_Aggregate && !median)
            continue;
        // The function name is the same for the repetitions and their aggregates, so they share
        // one entry.
        Figures& figures = figures_[run.run_name.function_name];
        // Once a median is stored, single runs no longer replace it. Without a median the last run
        // reported stays.
        if (figures.fromMedian && !median)
            continue;
        figures.fromMedian = median;
        // The adjusted time is in the run's own unit; dividing by the units per second gives
        // seconds. So 2.5 us becomes 2.5 * 1e9 / 1e6 = 2500 ns.
        figures.nanoseconds = run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
        // The entry may hold an earlier run's counters, and one that this run lacks would
        // otherwise linger.
        figures.counters.clear();
        for (const auto& [key, counter] : run.counters)
            figures.counters[key] = counter.value;
    }
}

const SummaryReporter::Figures* SummaryReporter::find(const std::string& name) const
{
    const auto it = figures_.find(name);
    return it == figures_.end() ? nullptr : &it->second;
}

void SummaryReporter::Finalize()
{
    std::ostream& out = GetOutputStream();
    int met = 0;
    missed_ = 0;
    out << "\nSummary: each case beside its hand-written reference (medians where the runs were repeated)\n";
    for (const BenchCase& benchCase : BenchCase::all())
    {
        const Figures* subject = find(benchCase.name);
        const Figures* reference = find(BenchCase::referenceName(benchCase.name));
        if (subject == nullptr || reference == nullptr)
            continue; // filtered out of this run
        // A copy, so that the derived metrics can be added under names a goal may use while the
        // stored figures stay as reported.
        std::map<std::string, double> metrics = subject->counters;
        metrics["ns"] = subject->nanoseconds;
        metrics["ratio"] = reference->nanoseconds > 0 ? subject->nanoseconds / reference->nanoseconds : 0;
        // A case that spends time in waits its protocol prescribes names it as "pauses_ns"; the
        // rest is what compares with the reference.
        if (const auto pauses = subject->counters.find("pauses_ns"); pauses != subject->counters.end())
            metrics["ratio_beyond_pauses"] = reference->nanoseconds > 0
                                                 ? (subject->nanoseconds - pauses->second) / reference->nanoseconds
                                                 : 0;
        out << fmt::format("{:<40} {:>10.1f} ns {:>7.2f} allocs | reference {:>9.1f} ns {:>6.2f} allocs | ratio {:>6.2f}\n",
                           benchCase.name, subject->nanoseconds, metricOf(metrics, "allocs"),
                           reference->nanoseconds, metricOf(reference->counters, "allocs"), metrics["ratio"]);
        for (const std::string& shown : benchCase.shown)
            out << fmt::format("    {:<36} {:>12.1f} | reference {:>12.1f}\n", shown, metricOf(metrics, shown),
                               metricOf(reference->counters, shown));
        for (const Goal& goal : benchCase.goals)
        {
            const double value = goalMetric(metrics, goal);
            const bool holds = goal.bound == Goal::AtMost ? value <= goal.value : value >= goal.value;
            (holds ? met : missed_)++;
            out << fmt::format("    goal {:<31} {:>12} ({:.2f})\n", goalText(goal), holds ? "met" : "MISSED", value);
        }
    }
    out << fmt::format("Goals: {} met, {} missed\n", met, missed_);
    out.flush();
    ConsoleReporter::Finalize();
}

} // namespace tarvo::bench
