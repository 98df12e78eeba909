/*
 * Runs a complete firmware installation inside the test process against an emulated detector. The
 * constructor registers the family, builds a firmware container, passes it through the registered
 * parser into the catalog and records the machine's signals. A test then calls install, or drives
 * the machine itself, and reads the recorded states and progress or the files the detector has
 * stored. Progress depends on Qt's event loop, which the waiting methods keep running.
 */
#pragma once

#include "cvsw/vorlat/hid/hid_api.h"
#include "fwup/contracts/firmware_file_parser.h"
#include "fwup/core/firmware_update_state_machine.h"
#include "fwup/core/global_registries.h"
#include "fwup/families/pellam/pellam_detector_updater.h"
#include "fwup/families/pellam/pellam_registrar.h"
#include "fwup/firmware/filesystem_firmware_catalog.h"
#include "tests/fwup/families/pellam/registered_family.h"
#include "tests/fwup/firmware/pellam_containers.h"
#include "tests/support/detector_faults.h"
#include "tests/support/emulated_pellam_detector.h"
#include "tests/support/fake_hid_bus.h"
#include "tests/support/quick_installation_timing.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace cvu::test {

// The program as start-up leaves it with the Pellam family registered, a Pellam detector plugged into the
// fake HID bus, and one Pellam firmware in the catalog; the state machine is polled as the window polls it.
struct PellamSystem : testing::Test {
    using State = fwup::FirmwareUpdateStateMachine::State;

    static constexpr int POLL_INTERVAL_MS = 100;
    // Two minutes at most; the waits return as soon as their condition holds, so only a failing
    // test spends it all.
    static constexpr int STEP_LIMIT_MS = 120000;

    // Quick: the updater's waits are short. The machine is polled here unless a window polls it.
    explicit PellamSystem(bool quick = true, bool pollHere = true)
    {
        auto& pod = detector.pod().identity();
        pod.productModel = 1;
        pod.hardwareRevision = 1;
        auto& tamber = detector.tamber().identity();
        tamber.productModel = 3;
        tamber.hardwareRevision = 3;
        // The emulated pod and the container's control pod image share version 6.2.0; change both
        // together.
        detector.pod().setNewFirmwareVersion(6, 2, 0);
        detector.tamber().setNewFirmwareVersion(1, 4, 2);
        detector.setResetAbsenceMs(100);
        firmware.controlPodVersion = {6, 2, 0};

        // Must precede everything below: the parser is taken from the registry this fills, and
        // useTiming has to come after it, or registration would append a second updater.
        fwup::register_pellam_family({QDir(folder.path()), QUrl(), false});
        if (quick)
            useTiming(quick_installation_timing());
        auto const path = firmware.builder().writeTo(folder.path(), "firmware.cvb");
        for (auto const& file : fwup::global_firmware_file_parser_registry().front()->parseFile(path))
            catalog.addOrUpdateFirmware(*file);

        QObject::connect(&machine, &fwup::FirmwareUpdateStateMachine::stateChanged, &machine,
                         [this](State state) { states.push_back(state); });
        // Reports without a determinate percentage are dropped, so the recorded list holds real
        // percentages only.
        QObject::connect(&machine, &fwup::FirmwareUpdateStateMachine::installProgress, &machine,
                         [this](bool determinate, int percent) {
                             if (determinate)
                                 progress.push_back(percent);
                         });
        // The connection is made in either case and only the start depends on pollHere, so a test
        // that declined polling can still start the timer later.
        QObject::connect(&poll, &QTimer::timeout, &machine, [this] { machine.poll(); });
        if (pollHere)
            poll.start(POLL_INTERVAL_MS);
    }

    // Calls `act` once the installation reaches the step, on its very command.
    void atStep(char const* name, std::function<void()> act)
    {
        // The name must be one that installation_step knows, because its result is dereferenced.
        // Each watch is held by pointer, so it keeps its address when the vector grows.
        watches.push_back(std::make_unique<StepWatch>(detector, *installation_step(name), std::move(act)));
        watches.back()->armAtInstallation();
    }
    // The family's updater with these waits in place of the one registered.
    void useTiming(fwup::RxaAndTamberUpdateTiming const& timing)
    {
        // Clearing first leaves the new updater as the only one registered.
        auto& updaters = fwup::global_detector_updater_registry();
        updaters.clear();
        updaters.append(
            QSharedPointer<fwup::PellamDetectorUpdater>::create(fwup::pellam_settings_table(), timing));
    }
    // Events are processed while waiting, which lets the poll timer fire. Only the current state
    // is looked at, so one that passes quickly can be missed; reached() finds those.
    bool waitFor(State state, int limitMs = STEP_LIMIT_MS)
    {
        return QTest::qWaitFor([&] { return machine.currentState() == state; }, limitMs);
    }
    // FAILED ends the wait as well, so a broken installation returns at once instead of running
    // into the limit.
    bool waitForEnd(int limitMs = STEP_LIMIT_MS)
    {
        return QTest::qWaitFor(
            [&] {
                auto const state = machine.currentState();
                return state == State::SUCCEEDED || state == State::FAILED;
            },
            limitMs);
    }
    // From plugging in to the end of the installation of the latest firmware.
    State install(int limitMs = STEP_LIMIT_MS)
    {
        // Needs the machine to be polled. The expectations do not stop the method, so the caller
        // always gets the final state. Each wait has the full limit, so the default may take up to
        // 240 seconds in total.
        machine.initiateUpdateProcess();
        EXPECT_TRUE(waitFor(State::AWAIT_FIRMWARE_SELECTION, limitMs)) << int(machine.currentState());
        EXPECT_TRUE(machine.selectLatestFirmwareToUpgrade());
        EXPECT_TRUE(waitForEnd(limitMs));
        return machine.currentState();
    }
    bool reached(State state) const { return std::find(states.begin(), states.end(), state) != states.end(); }
    // The commands that changed the detector rather than asked it something.
    long writes() const
    {
        // Counts over the whole log, so a test interested in one phase compares two readings.
        auto const& log = detector.commandLog();
        return std::count_if(log.begin(), log.end(), is_write);
    }
    QByteArray stored(EmulatedControlPod const& unit, std::uint16_t id) const
    {
        // A missing or unfinished file gives a marker text, which cannot be mistaken for an empty
        // image. The bytes are copied, so the result does not depend on the local file.
        auto const file = unit.storedFile(id);
        return file && file->complete ? QByteArray(reinterpret_cast<char const*>(file->bytes.data()),
                                                   qsizetype(file->bytes.size()))
                                      : QByteArray("<not complete>");
    }
    void expectEveryImageInstalled()
    {
        namespace file_id = cvsw::corvane::file_id;
        EXPECT_EQ(stored(detector.pod(), file_id::CONTROL_POD_FIRMWARE), firmware.controlPodImage);
        EXPECT_EQ(stored(detector.pod(), file_id::GRAPHICAL_ASSETS), firmware.graphicsImage);
        EXPECT_EQ(stored(detector.tamber(), file_id::TAMBER_CPUAPP_IMAGE), firmware.cpuAppImage);
        EXPECT_EQ(stored(detector.tamber(), file_id::TAMBER_CPUNET_IMAGE), firmware.cpuNetImage);
    }

    // Members are destroyed in reverse order: declared first, the snapshot outlives the machine,
    // the catalog and the detector.
    RegistriesSnapshot snapshot;
    QTemporaryDir folder;
    // Declared before the override and the detector, which both refer to it.
    FakeHidBus bus;
    cvsw::vorlat::ScopedHidApiOverride hidOverride{bus};
    EmulatedPellamDetector detector{bus, QStringLiteral("/dev/hidraw0")};
    // Declared after the detector that the watches refer to, so they go first.
    std::vector<std::unique_ptr<StepWatch>> watches;
    firmware_test::SinglePellamFirmware firmware;
    // A subfolder of its own keeps the catalog apart from firmware.cvb, which lies in the folder
    // itself.
    fwup::FilesystemFirmwareCatalog catalog{QDir(folder.filePath("catalog"))};
    fwup::FirmwareUpdateStateMachine machine{catalog};
    QTimer poll;
    std::vector<State> states;
    std::vector<int> progress;
};

} // namespace cvu::test
