// The utility's own binary, run as a user runs it, on the offscreen platform in a home of its own: the time
// from its start to its window's first expose beside that of a bare Qt Widgets program with an empty window
// of the same size (and, apart, with one line of text in it) and that of a bare program that shows the
// utility's own window form, styled alike, which leaves the utility's own start-up work apart; and the CPU
// time it takes while it searches for a detector and none is plugged in, as a share of one core.
#include "bench/bench_summary.h"
#include "bench/bench_support.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <sys/types.h>
#include <thread>
#include <time.h>
#include <vector>

namespace {

constexpr auto FIRST_EXPOSE = "first expose ";
constexpr int RUN_LIMIT_MS = 60000;
constexpr double STARTUP_TARGET_RATIO = 1.3;
constexpr double IDLE_TARGET_PERCENT = 1.0;
// The window is up, but the first polls and paints are still part of the start.
constexpr auto SETTLING = std::chrono::seconds(2);

using Clock = std::chrono::steady_clock;

// Settings, data and logs of the runs, away from the user's; kept across the runs of one benchmark, as a
// user's are across starts.
class Home {
public:
    Home()
    {
        for (auto const* folder : {"home", "config", "data", "runtime"})
            QDir(root_.path()).mkpath(folder);
        QFile::setPermissions(root_.filePath("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QProcessEnvironment environment() const
    {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", root_.filePath("home"));
        environment.insert("XDG_CONFIG_HOME", root_.filePath("config"));
        environment.insert("XDG_DATA_HOME", root_.filePath("data"));
        environment.insert("XDG_RUNTIME_DIR", root_.filePath("runtime"));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("CVU_REPORT_FIRST_EXPOSE", "1");
        return environment;
    }

    QString path() const { return root_.path(); }

private:
    QTemporaryDir root_;
};

// One run of a program, killed when it has served.
class Run {
public:
    Run(QString const& program, Home const& home, QStringList const& arguments = {})
    {
        process_.setProcessEnvironment(home.environment());
        process_.setWorkingDirectory(home.path());
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setReadChannel(QProcess::StandardError);
        started_ = Clock::now();
        process_.start(program, arguments);
    }
    ~Run()
    {
        process_.kill();
        process_.waitForFinished(RUN_LIMIT_MS);
    }
    Run(Run const&) = delete;
    Run& operator=(Run const&) = delete;

    // From the start to the window's first expose, as the program reports it.
    std::optional<Clock::duration> untilFirstExpose()
    {
        auto const deadline = Clock::now() + std::chrono::milliseconds(RUN_LIMIT_MS);
        while (Clock::now() < deadline) {
            while (process_.canReadLine()) {
                auto const line = process_.readLine();
                if (line.startsWith(FIRST_EXPOSE))
                    return Clock::time_point(std::chrono::nanoseconds(
                               line.mid(qstrlen(FIRST_EXPOSE)).trimmed().toLongLong())) -
                           started_;
            }
            if (process_.state() == QProcess::NotRunning)
                return std::nullopt;
            process_.waitForReadyRead(100);
        }
        return std::nullopt;
    }

    // Every thread's CPU time so far.
    std::optional<std::chrono::nanoseconds> cpuTime() const
    {
        clockid_t clock{};
        timespec time{};
        if (clock_getcpuclockid(static_cast<pid_t>(process_.processId()), &clock) != 0 ||
            clock_gettime(clock, &time) != 0)
            return std::nullopt;
        return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
    }

private:
    QProcess process_;
    Clock::time_point started_;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    auto const middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Starts and first exposes of the utility and of the bare programs, taken in turn so that the machine's
// load falls on each alike, after one start of each that is not counted; medians of range(0) starts each.
void BM_StartupToFirstExpose(benchmark::State& state)
{
    cvu::bench::use_quiet_core_application();
    struct Contender {
        char const* counter;
        QString program;
        QStringList arguments;
        Home home;
        std::vector<double> milliseconds;

        bool timeOnce()
        {
            auto const time = Run(program, home, arguments).untilFirstExpose();
            if (time)
                milliseconds.push_back(std::chrono::duration<double, std::milli>(*time).count());
            return time.has_value();
        }
    };
    Contender contenders[] = {{"program_ms", CVU_PROGRAM, {}, {}, {}},
                              {"bare_window_ms", CVU_BARE_WINDOW, {}, {}, {}},
                              {"bare_window_with_text_ms", CVU_BARE_WINDOW, {"--text"}, {}, {}},
                              {"same_form_window_ms", CVU_SAME_FORM_WINDOW, {}, {}, {}}};
    for (auto& contender : contenders) {
        if (!contender.timeOnce()) {
            state.SkipWithError("a window never reached the screen");
            return;
        }
        contender.milliseconds.clear();
    }
    for (auto _ : state) {
        for (int i = 0; i < state.range(0); ++i)
            for (auto& contender : contenders)
                if (!contender.timeOnce()) {
                    state.SkipWithError("a window never reached the screen");
                    return;
                }
        state.SetIterationTime(median(contenders[0].milliseconds) / 1000);
    }
    for (auto const& contender : contenders)
        state.counters[contender.counter] = median(contender.milliseconds);
    state.counters["ratio_to_empty_window"] =
        median(contenders[0].milliseconds) / median(contenders[1].milliseconds);
    state.counters["ratio_to_same_form"] =
        median(contenders[0].milliseconds) / median(contenders[3].milliseconds);
}
BENCHMARK(BM_StartupToFirstExpose)
    ->Arg(15)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The utility's CPU time over range(0) seconds of searching with no detector plugged in, once its window
// is up and settled.
void BM_IdleSearch(benchmark::State& state)
{
    cvu::bench::use_quiet_core_application();
    Home home;
    Run run(CVU_PROGRAM, home);
    if (!run.untilFirstExpose()) {
        state.SkipWithError("the window never reached the screen");
        return;
    }
    std::this_thread::sleep_for(SETTLING);
    double share = 0;
    for (auto _ : state) {
        auto const cpuBefore = run.cpuTime();
        auto const before = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(state.range(0)));
        auto const cpuAfter = run.cpuTime();
        auto const wall = Clock::now() - before;
        if (!cpuBefore || !cpuAfter) {
            state.SkipWithError("the utility's CPU time cannot be read");
            return;
        }
        share = std::chrono::duration<double>(*cpuAfter - *cpuBefore) / std::chrono::duration<double>(wall);
        state.SetIterationTime(std::chrono::duration<double>(wall).count());
    }
    state.counters["cpu_percent_of_one_core"] = share * 100;
}
BENCHMARK(BM_IdleSearch)->Arg(30)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

void cvu::bench::print_summary(Results const& results)
{
    auto const startup = "BM_StartupToFirstExpose/15/iterations:1/manual_time";
    auto const figure = [&](char const* counter) {
        return counter_of(results, startup, counter);
    };
    auto const program = figure("program_ms");
    auto const bare = figure("bare_window_ms");
    auto const withText = figure("bare_window_with_text_ms");
    auto const sameForm = figure("same_form_window_ms");
    auto const toBare = figure("ratio_to_empty_window");
    auto const toSameForm = figure("ratio_to_same_form");
    if (program && bare && withText && sameForm && toBare && toSameForm) {
        summary_line("Start-up to the first expose, medians of 15 starts each in turn: the utility %.1f ms;",
                     *program);
        summary_line("  a bare empty window %.1f ms: ratio %.2f; a bare window with a line of text %.1f ms;",
                     *bare, *toBare, *withText);
        summary_line("  the utility's own form, bare %.1f ms: ratio %.2f (target %.1f)", *sameForm,
                     *toSameForm, STARTUP_TARGET_RATIO);
    }
    auto const idle =
        counter_of(results, "BM_IdleSearch/30/iterations:1/manual_time", "cpu_percent_of_one_core");
    if (idle)
        summary_line("Searching with no detector for 30 s: %.2f %% of one core (target %.0f %%)", *idle,
                     IDLE_TARGET_PERCENT);
}
