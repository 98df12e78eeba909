// One search of the program with made-up HID devices of another vendor on the machine: the Pellam family
// registered as start-up registers it, and its update state machine polled as the window polls it, with
// the real hidapi and libudev reading a fake hidraw tree in a mount namespace of this process's own. It
// prints, on one line, the CPU share of one core the whole process took while it searched, the longest
// time one poll held the thread (the first, which enumerates, apart) and whether devices were watched.
//
//   cvu_search_poller DEVICES udev|no-udev SECONDS
//
// "udev" makes /run/udev/control say that a udev daemon runs, so that the program watches devices through
// a udev monitor; nothing sends it events, as nothing changes. Exits with 3 and "skipped: …" where the
// namespace cannot be made.
#include "cvsw/vorlat/hid/hid_api.h"
#include "fwup/core/firmware_update_state_machine.h"
#include "fwup/families/pellam/pellam_registrar.h"
#include "fwup/firmware/filesystem_firmware_catalog.h"
#include "tests/support/fake_hidraw_tree.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// The window's.
constexpr int POLL_INTERVAL_MS = 100;
// The first polls enumerate and identify what is there; the search is measured once it has settled.
constexpr int SETTLING_MS = 1000;
constexpr std::uint16_t OTHER_VENDOR = 0x046D;
constexpr int SKIPPED = 3;

double process_cpu_seconds()
{
    timespec time{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s DEVICES udev|no-udev SECONDS\n", argv[0]);
        return 2;
    }
    int const devices = std::atoi(argv[1]);
    bool const udevDaemonRuns = std::strcmp(argv[2], "udev") == 0;
    int const seconds = std::atoi(argv[3]);

    // Before any thread starts: the namespace is the calling thread's.
    auto const reason = cvu::test::enter_fake_hidraw_namespace(udevDaemonRuns);
    if (!reason.isEmpty()) {
        std::printf("skipped: %s\n", qPrintable(reason));
        return SKIPPED;
    }
    for (int i = 0; i < devices; ++i)
        if (!cvu::test::add_fake_hidraw_device(
                i, {OTHER_VENDOR, std::uint16_t(0xC000 + i), QStringLiteral("K%1").arg(i),
                    QStringLiteral("1-%1.%2").arg(i / 8 + 1).arg(i % 8 + 1)})) {
            std::printf("skipped: the fake hidraw tree cannot be made\n");
            return SKIPPED;
        }

    QCoreApplication application(argc, argv);
    qInstallMessageHandler([](QtMsgType, QMessageLogContext const&, QString const&) {});
    QTemporaryDir data;
    fwup::register_pellam_family({QDir(data.path()), QUrl(), false});
    fwup::FilesystemFirmwareCatalog catalog(QDir(data.filePath("catalog")));
    fwup::FirmwareUpdateStateMachine machine(catalog);
    machine.initiateUpdateProcess();

    double firstPollMs = -1;
    double longestPollMs = 0;
    int polls = 0;
    bool settled = false;
    double cpuAtSettling = 0;
    QElapsedTimer measured;
    QTimer poll;
    poll.setInterval(POLL_INTERVAL_MS);
    QObject::connect(&poll, &QTimer::timeout, &machine, [&] {
        QElapsedTimer held;
        held.start();
        machine.poll();
        double const ms = double(held.nsecsElapsed()) / 1e6;
        if (firstPollMs < 0) {
            firstPollMs = ms;
        } else if (settled) {
            ++polls;
            longestPollMs = std::max(longestPollMs, ms);
        }
    });
    QTimer::singleShot(SETTLING_MS, &application, [&] {
        settled = true;
        cpuAtSettling = process_cpu_seconds();
        measured.start();
    });
    QTimer::singleShot(SETTLING_MS + seconds * 1000, &application, [&] { application.quit(); });
    poll.start();
    application.exec();

    double const cpuShare = (process_cpu_seconds() - cpuAtSettling) / (double(measured.nsecsElapsed()) / 1e9);
    std::printf("cpu_percent=%.3f longest_poll_ms=%.3f first_poll_ms=%.3f polls=%d watched=%d\n",
                cpuShare * 100, longestPollMs, firstPollMs, polls,
                cvsw::vorlat::hid_api().deviceWatch().isWatching() ? 1 : 0);
    return 0;
}
