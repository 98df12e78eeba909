// The program's search for a detector while nothing changes, with 0, 10, 50 and 200 HID devices of
// another vendor on the machine: the CPU share of one core it takes and the longest time one poll holds
// the GUI thread. Each figure comes from cvu_search_poller, run as a process of its own in a mount
// namespace where the real hidapi and libudev read a fake hidraw tree, once where no udev daemon runs (the
// program enumerates on every poll) and once where one is said to run (it watches through a udev monitor
// and answers from its last enumeration). Needs root for the namespace; skipped with the reason elsewhere.
#include "bench/bench_summary.h"
#include "bench/bench_support.h"

#include <QProcess>
#include <QRegularExpression>

#include <benchmark/benchmark.h>

#include <optional>
#include <string>

namespace {

constexpr double CPU_TARGET_PERCENT = 0.5;
constexpr double POLL_TARGET_MS = 2.0;
constexpr int RUN_LIMIT_MS = 120000;
constexpr int SKIPPED = 3;
constexpr int DEVICE_COUNTS[] = {0, 10, 50, 200};

char const* mode_name(bool watched)
{
    return watched ? "udev" : "no-udev";
}

// range(0) devices, range(1) 1 where a udev daemon is said to run, range(2) seconds of searching.
void BM_SearchWhileNothingChanges(benchmark::State& state)
{
    cvu::bench::use_quiet_core_application();
    for (auto _ : state) {
        QProcess poller;
        poller.start(CVU_SEARCH_POLLER, {QString::number(state.range(0)), mode_name(state.range(1) != 0),
                                         QString::number(state.range(2))});
        bool const ended = poller.waitForFinished(RUN_LIMIT_MS);
        auto const output = QString::fromUtf8(poller.readAllStandardOutput()).trimmed();
        if (ended && poller.exitStatus() == QProcess::NormalExit && poller.exitCode() == SKIPPED) {
            state.SetLabel(output.toStdString());
            state.SetIterationTime(0);
            return;
        }
        if (!ended || poller.exitCode() != 0) {
            state.SkipWithError("the search poller failed");
            return;
        }
        state.SetIterationTime(double(state.range(2)));
        for (auto const& match : QRegularExpression(R"((\w+)=([\d.]+))").globalMatch(output))
            state.counters[match.captured(1).toStdString()] = match.captured(2).toDouble();
    }
}

void register_runs(benchmark::internal::Benchmark* benchmark)
{
    for (int const devices : DEVICE_COUNTS)
        for (int const watched : {0, 1})
            benchmark->Args({devices, watched, 10});
    // Short runs for the smoke test.
    benchmark->Args({10, 0, 1})->Args({10, 1, 1});
}
BENCHMARK(BM_SearchWhileNothingChanges)
    ->Apply(register_runs)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

void cvu::bench::print_summary(Results const& results)
{
    for (int const watched : {0, 1}) {
        summary_line(watched ? "Searching, devices watched through a udev monitor, nothing changing:"
                             : "Searching, no udev daemon (enumerating on every poll):");
        for (int const devices : DEVICE_COUNTS) {
            auto const name = "BM_SearchWhileNothingChanges/" + std::to_string(devices) + "/" +
                              std::to_string(watched) + "/10/iterations:1/manual_time";
            auto const cpu = counter_of(results, name, "cpu_percent");
            auto const longest = counter_of(results, name, "longest_poll_ms");
            auto const first = counter_of(results, name, "first_poll_ms");
            if (cpu && longest && first)
                summary_line("  %3d other devices: %6.2f %% of one core (target %.1f); longest poll %.2f ms "
                             "(target %.0f), the first, which enumerates, %.2f ms",
                             devices, *cpu, CPU_TARGET_PERCENT, *longest, POLL_TARGET_MS, *first);
            else
                summary_line("  %3d other devices: not measured here", devices);
        }
    }
}
