// The main of every benchmark binary: the benchmarks as usual, then the binary's summary, which sets the
// figures of this one run side by side.
#include "bench/bench_summary.h"

#include <benchmark/benchmark.h>

#include <iostream>
#include <string>
#include <vector>

namespace {

// The console output as usual, with every finished run kept for the summary.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    explicit CollectingReporter(cvu::bench::Results& results)
        : benchmark::ConsoleReporter(OO_None)
        , results_(results)
    {
    }

    void ReportRuns(std::vector<Run> const& runs) override
    {
        for (auto const& run : runs) {
            // A benchmark repeated to even out a busy machine is summed up by its median.
            bool const median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if ((run.run_type != Run::RT_Iteration && !median) || run.error_occurred || run.iterations == 0)
                continue;
            cvu::bench::Result result{run.real_accumulated_time / static_cast<double>(run.iterations), {}};
            for (auto const& [name, counter] : run.counters)
                result.counters[name] = counter.value;
            // A median is filed under the benchmark's own name, without its repetitions and aggregate.
            auto name = median ? run.run_name.str() : run.benchmark_name();
            if (auto const repeats = name.find("/repeats:"); median && repeats != std::string::npos)
                name.erase(repeats);
            results_[name] = result;
        }
        benchmark::ConsoleReporter::ReportRuns(runs);
    }

private:
    cvu::bench::Results& results_;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    cvu::bench::Results results;
    CollectingReporter reporter(results);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::cout << "\nSummary of this run\n";
    cvu::bench::print_summary(results);
    std::cout.flush();
    benchmark::Shutdown();
    return 0;
}
