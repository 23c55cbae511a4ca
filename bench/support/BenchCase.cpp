#include "support/BenchCase.h"

namespace tarvo::bench {

namespace {

std::vector<BenchCase>& registry()
{
    static std::vector<BenchCase> cases;
    return cases;
}

} // namespace

bool BenchCase::add(BenchCase benchCase)
{
    // Real time throughout: several cases hand work to other threads, and the ratio compares
    // like with like.
    for (auto* benchmark : {benchmark::RegisterBenchmark(benchCase.name.c_str(), benchCase.subject),
                            benchmark::RegisterBenchmark(referenceName(benchCase.name).c_str(), benchCase.reference)})
    {
        benchmark->UseRealTime();
        if (benchCase.iterations > 0)
            benchmark->Iterations(benchCase.iterations);
    }
    registry().push_back(std::move(benchCase));
    return true;
}

const std::vector<BenchCase>& BenchCase::all()
{
    return registry();
}

std::string BenchCase::referenceName(const std::string& name)
{
    return name + "/reference";
}

} // namespace tarvo::bench
