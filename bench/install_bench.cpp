// A file put to the emulated pod on the fake HID bus, through the real HID connection pumped every 10 ms as
// the installation workers pump it, beside the pump's own bound: a 1024-byte chunk travels as 17 reports at
// five report cycles per tick, so it takes four ticks before the next can start. Also the process's CPU
// time during the transfer, as a share of one core.
#include "bench/bench_summary.h"
#include "bench/bench_support.h"
#include "cvsw/vorlat/hid/hid_api.h"
#include "fwup/connection/hid_connection_mechanism_factory.h"
#include "fwup/connection/vorlat_connection.h"
#include "fwup/install/file_putter.h"
#include "tests/support/emulated_pellam_detector.h"
#include "tests/support/fake_hid_bus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

constexpr int PUMP_INTERVAL_MS = 10;
constexpr int CHUNK_BYTES = 1024;
constexpr int REPORTS_PER_CHUNK = 17;
// Rounded up, since a tick that sends only part of the reports still has to pass in full: with
// five cycles a tick, (17 + 5 - 1) / 5 gives 4, where plain division would give 3.
constexpr int TICKS_PER_CHUNK = (REPORTS_PER_CHUNK + fwup::VorlatConnection::PUMP_CYCLES_PER_PROCESS - 1) /
                                fwup::VorlatConnection::PUMP_CYCLES_PER_PROCESS;
// With four ticks of 10 ms a chunk, 1024 * 1000 / 40 comes to 25600 bytes per second, so 1 MiB
// takes at least about 41 s.
constexpr double BOUND_BYTES_PER_SECOND = CHUNK_BYTES * 1000.0 / (TICKS_PER_CHUNK * PUMP_INTERVAL_MS);

void BM_FilePutOverHid(benchmark::State& state)
{
    cvu::bench::use_quiet_core_application();

    cvu::test::FakeHidBus bus;
    cvsw::vorlat::ScopedHidApiOverride hid(bus);
    auto const factory = QSharedPointer<fwup::HidConnectionMechanismFactory>::create();
    // The registry outlives this function, so the entry is taken out again after the loop;
    // otherwise the next size would run with this one's factory still listed.
    fwup::vorlat_connection_mechanism_factory_registry().append(factory);
    cvu::test::EmulatedPellamDetector detector(bus, "/dev/bench");
    detector.pod().setFirmware(cvu::test::EmulatedControlPod::Firmware::BOOTLOADER);
    detector.pod().setOperatorLoggedIn(true);

    QTemporaryDir folder;
    QFile file(folder.filePath("image.bin"));
    file.open(QIODevice::WriteOnly);
    // The argument is in KiB: 16 makes a file of 16384 bytes.
    file.write(QByteArray(qsizetype(state.range(0)) << 10, 'x'));
    file.close();

    auto connection = fwup::VorlatConnection::establishConnection(detector.location());
    auto centre = std::make_shared<cvsw::vorlat::ControlCentre>();
    connection->addControlCentre(centre);
    QTimer pump;
    // Qt's default coarse timer may drift by five per cent of the interval, which would blur a
    // figure compared with a bound built on exact 10 ms ticks.
    pump.setTimerType(Qt::PreciseTimer);
    QObject::connect(&pump, &QTimer::timeout, &pump, [&] { connection->process(); });
    fwup::FilePutter putter(centre, CHUNK_BYTES, 3, 10000, 250);

    double wallSeconds = 0;
    double cpu = 0;
    bool succeeded = true;
    for (auto _ : state) {
        QEventLoop loop;
        pump.start(PUMP_INTERVAL_MS);
        QElapsedTimer clock;
        clock.start();
        auto const cpuBefore = cvu::bench::process_cpu_seconds();
        // Both outcomes have to quit the loop, or exec() below would not return; only the failure
        // callback clears the flag.
        putter.start([&] { loop.quit(); }, [](fwup::Percent) {},
                     [&] {
                         succeeded = false;
                         loop.quit();
                     },
                     file.fileName(), cvsw::corvane::file_id::CONTROL_POD_FIRMWARE);
        loop.exec();
        wallSeconds += double(clock.nsecsElapsed()) / 1e9;
        // The emulated pod and the fake bus run in this process too, so their work is part of the
        // share.
        cpu += cvu::bench::process_cpu_seconds() - cpuBefore;
        pump.stop();
    }
    fwup::vorlat_connection_mechanism_factory_registry().removeAll(factory);
    if (!succeeded) {
        state.SkipWithError("the file put failed");
        return;
    }
    auto const bytes = double(file.size()) * double(state.iterations());
    state.counters["bytes_per_second"] = bytes / wallSeconds;
    state.counters["bound_bytes_per_second"] = BOUND_BYTES_PER_SECOND;
    state.counters["ratio_to_bound"] = bytes / wallSeconds / BOUND_BYTES_PER_SECOND;
    state.counters["cpu_share_of_one_core"] = cpu / wallSeconds;
}
// Real time, as the transfer mostly waits for the next tick. These settings also shape the name
// under which print_summary looks up the result.
BENCHMARK(BM_FilePutOverHid)->Arg(16)->Arg(1024)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

void cvu::bench::print_summary(Results const& results)
{
    // Must match the registered name in full, suffixes included; on a mismatch, a filtered run or
    // a failed put the counters are absent and no line is printed.
    auto const name = "BM_FilePutOverHid/1024/iterations:1/real_time";
    auto const rate = counter_of(results, name, "bytes_per_second");
    auto const ratio = counter_of(results, name, "ratio_to_bound");
    if (rate && ratio)
        summary_line("File put of 1 MiB over HID: %.0f KiB/s, %.2f of the pump's bound", *rate / 1024,
                     *ratio);
}
