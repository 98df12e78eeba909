// A whole installation through the Pellam updater to the zero-latency emulated detector on the fake HID
// bus: the bytes per second of the pod's firmware and of the Tamber images, each beside the pump's own
// bound (1024-byte chunks, five report cycles per 10 ms tick: four ticks a chunk for the pod, five through
// the tunnel), and the process's CPU time during each transfer as a share of one core.
#include "bench/bench_summary.h"
#include "bench/bench_support.h"
#include "cvsw/vorlat/control/command_ids.h"
#include "cvsw/vorlat/hid/hid_api.h"
#include "fwup/families/pellam/pellam_detector_updater.h"
#include "fwup/families/pellam/pellam_registrar.h"
#include "fwup/firmware/pellam_image_extractor.h"
#include "fwup/identification/pellam_detector_identifier.h"
#include "tests/support/emulated_pellam_detector.h"
#include "tests/support/fake_hid_bus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

constexpr double CHUNK_BYTES = 1024;
constexpr double TICK_SECONDS = 0.010;
constexpr double POD_BOUND = CHUNK_BYTES / (4 * TICK_SECONDS);
constexpr double TUNNEL_BOUND = CHUNK_BYTES / (5 * TICK_SECONDS);

// The updater's reports of one phase of the bar, with the clocks at the first and last.
struct Window {
    double firstWall = -1;
    double lastWall = -1;
    double firstCpu = 0;
    double lastCpu = 0;
    void note(double wall)
    {
        if (firstWall < 0) {
            firstWall = wall;
            firstCpu = cvu::bench::process_cpu_seconds();
        }
        lastWall = wall;
        lastCpu = cvu::bench::process_cpu_seconds();
    }
    double seconds() const { return lastWall - firstWall; }
    double cpuShare() const { return seconds() > 0 ? (lastCpu - firstCpu) / seconds() : 0; }
};

void write(QTemporaryFile const& file, qsizetype size, char fill)
{
    QFile out(file.fileName());
    out.open(QIODevice::WriteOnly);
    out.write(QByteArray(size, fill));
}

void BM_InstallationTransfers(benchmark::State& state)
{
    cvu::bench::use_quiet_core_application();

    // The family is registered once per process, as the program does.
    static QTemporaryDir folder;
    static bool const registered = [] {
        fwup::register_pellam_family({QDir(folder.path()), QUrl(), false});
        return true;
    }();
    Q_UNUSED(registered);
    cvu::test::FakeHidBus bus;
    cvsw::vorlat::ScopedHidApiOverride hid(bus);
    cvu::test::EmulatedPellamDetector detector(bus, "/dev/bench");
    detector.pod().identity().productModel = 1;
    detector.tamber().identity().productModel = 3;
    detector.tamber().setNewFirmwareVersion(1, 4, 2);
    detector.tamber().setRestartSilenceMs(0);
    detector.setResetAbsenceMs(50);

    fwup::RxaAndTamberUpdateTiming quick;
    quick.pumpIntervalMs = 20;
    quick.finalStepMs = 1;
    quick.relocationIntervalMs = 20;
    quick.tamberRelocationFirstTimeoutMs = 200;
    quick.filePut = {20, {}};
    quick.tamber = {1, 45, 50, {1, 1, {}}};
    fwup::PellamDetectorUpdater updater(fwup::pellam_settings_table(), quick);

    auto const podBytes = qsizetype(state.range(0)) << 10;
    fwup::PellamSystemUpdate update(fwup::RxaAndTamberSystemUpdate({6, 1, 2}, {1, 4, 2}));
    write(update.controlPodFirmware(), podBytes, 'p');
    write(update.graphicalAssetsFirmware(), 4096, 'g');
    write(*update.tamberUpdate().cpuAppFirmware, podBytes / 4, 'a');
    write(*update.tamberUpdate().cpuNetFirmware, podBytes / 8, 'n');

    Window tamber;
    Window pod;
    QElapsedTimer clock;
    using Unit = cvu::test::EmulatedPellamDetector::Unit;
    auto const putCommand = cvsw::vorlat::control::command_id::FILE_PUT_LPD;
    // A report belongs to the transfer of the unit that received the last chunk.
    QObject::connect(&updater, &fwup::DetectorUpdater::updateProgress, &updater, [&](bool determinate, int) {
        auto const& log = detector.commandLog();
        auto const last = std::find_if(log.rbegin(), log.rend(),
                                       [&](auto const& entry) { return entry.command.id == putCommand; });
        if (determinate && last != log.rend())
            (last->unit == Unit::TAMBER ? tamber : pod).note(double(clock.nsecsElapsed()) / 1e9);
    });
    bool succeeded = false;
    for (auto _ : state) {
        auto identity = fwup::PellamDetectorIdentifier(std::nullopt).identifyDetector(detector.location());
        if (!identity) {
            state.SkipWithError("the detector was not identified");
            return;
        }
        QEventLoop loop;
        QObject::connect(&updater, &fwup::DetectorUpdater::finished, &loop, [&](fwup::UpdaterStatus status) {
            succeeded = status == fwup::UpdaterStatus::SUCCESS;
            loop.quit();
        });
        clock.start();
        updater.startUpdate(*identity, detector.location(), update);
        loop.exec();
    }
    if (!succeeded) {
        state.SkipWithError("the installation failed");
        return;
    }
    // From the first chunk's arrival to the closing one's, the rest of the file went out.
    auto const rate = [&](Unit unit, std::uint16_t fileId, double bytes) {
        qint64 first = -1;
        qint64 last = -1;
        for (auto const& [from, command] : detector.commandLog()) {
            if (from != unit || command.id != putCommand ||
                command.mode != cvsw::vorlat::control::Mode::SET ||
                std::uint16_t(command.message[3] << 8 | command.message[4]) != fileId)
                continue;
            if (first < 0)
                first = command.atMs;
            last = command.atMs;
        }
        return (bytes - CHUNK_BYTES) / (double(last - first) / 1000.0);
    };
    auto const podRate = rate(Unit::POD, cvsw::corvane::file_id::CONTROL_POD_FIRMWARE, double(podBytes));
    auto const tamberRate =
        rate(Unit::TAMBER, cvsw::corvane::file_id::TAMBER_CPUAPP_IMAGE, double(podBytes / 4));
    state.counters["pod_bytes_per_second"] = podRate;
    state.counters["pod_ratio_to_bound"] = podRate / POD_BOUND;
    state.counters["pod_cpu_share_of_one_core"] = pod.cpuShare();
    state.counters["tamber_bytes_per_second"] = tamberRate;
    state.counters["tamber_ratio_to_bound"] = tamberRate / TUNNEL_BOUND;
    state.counters["tamber_cpu_share_of_one_core"] = tamber.cpuShare();
}
BENCHMARK(BM_InstallationTransfers)
    ->Arg(32)
    ->Arg(1024)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace

void cvu::bench::print_summary(Results const& results)
{
    auto const name = "BM_InstallationTransfers/1024/iterations:1/real_time";
    for (auto const* transfer : {"pod", "tamber"}) {
        auto const rate = counter_of(results, name, std::string(transfer) + "_bytes_per_second");
        auto const ratio = counter_of(results, name, std::string(transfer) + "_ratio_to_bound");
        if (rate && ratio)
            summary_line("Installation, %s transfer: %.0f KiB/s, %.2f of the pump's bound", transfer,
                         *rate / 1024, *ratio);
    }
}
