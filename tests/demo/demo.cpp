// The real program with an emulated Pellam detector plugged in and a generated firmware container among
// its carried firmware, for a person to watch a whole installation:
//   cvu-demo [--bootloader] [--quick] [--refuse-upgrade | --cannot-store-settings]
//            [--leave-at | --lose-at | --reenumerate-at | --twin-at STEP]
// --bootloader starts the detector in its bootloader; --quick shortens the installation's waits;
// --refuse-upgrade makes the detector refuse the upgrade, as with a low battery; --cannot-store-settings
// starts it on software whose settings the older firmware needs stored, which it cannot do; --leave-at
// makes the detector leave the bus at a step and come back, --lose-at makes it lose one answer there,
// --reenumerate-at makes it come back at once under a new location, --twin-at makes another detector with
// its pod's serial number appear on a USB port of its own while it is away, differing only in its wireless
// module and taking new firmware as a real one would (STEP: see --help). Settings, logs and the catalog
// live in a folder of the demo's own.
#include "fwup/app/application.h"
#include "fwup/core/detector_support.h"
#include "fwup/core/global_registries.h"
#include "fwup/families/pellam/pellam_detector_updater.h"
#include "fwup/families/pellam/pellam_registrar.h"
#include "tests/fwup/firmware/pellam_containers.h"
#include "tests/support/detector_faults.h"
#include "tests/support/emulated_pellam_detector.h"
#include "tests/support/fake_hid_bus.h"
#include "tests/support/quick_installation_timing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

using Kind = cvu::test::DetectorFault::Kind;

struct Options {
    bool bootloader = false;
    bool quick = false;
    bool refuseUpgrade = false;
    bool cannotStoreSettings = false;
    std::optional<cvu::test::InstallationStep> faultStep;
    Kind faultKind = Kind::LEAVES_AND_RETURNS;
};

struct FaultOption {
    char const* name;
    Kind kind;
};

FaultOption const FAULT_OPTIONS[] = {
    {"--leave-at", Kind::LEAVES_AND_RETURNS},
    {"--lose-at", Kind::LOSES_AN_ANSWER},
    {"--reenumerate-at", Kind::REENUMERATES},
    {"--twin-at", Kind::TWIN_WITH_ONLY_ANOTHER_MODULE},
};

void print_usage()
{
    std::printf("cvu-demo [--bootloader] [--quick] [--refuse-upgrade | --cannot-store-settings]\n"
                "         [--leave-at | --lose-at | --reenumerate-at | --twin-at STEP]\nSTEP:");
    for (auto const* steps : {&cvu::test::installation_steps(), &cvu::test::chunk_steps()})
        for (auto const& step : *steps)
            std::printf(" %s", step.name);
    std::printf("\n");
}

std::optional<Options> parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        auto const* argument = argv[i];
        auto const fault =
            std::find_if(std::begin(FAULT_OPTIONS), std::end(FAULT_OPTIONS),
                         [&](auto const& option) { return std::strcmp(argument, option.name) == 0; });
        if (std::strcmp(argument, "--bootloader") == 0) {
            options.bootloader = true;
        } else if (std::strcmp(argument, "--quick") == 0) {
            options.quick = true;
        } else if (std::strcmp(argument, "--refuse-upgrade") == 0) {
            options.refuseUpgrade = true;
        } else if (std::strcmp(argument, "--cannot-store-settings") == 0) {
            options.cannotStoreSettings = true;
        } else if (fault != std::end(FAULT_OPTIONS) && i + 1 < argc) {
            options.faultStep = cvu::test::installation_step(QString::fromLocal8Bit(argv[++i]));
            if (!options.faultStep)
                return std::nullopt;
            options.faultKind = fault->kind;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

Options options;
// Watches the detector once the event loop exists.
cvu::test::DetectorFault* fault = nullptr;

// After the Pellam family's own registration, which was added to the list before the program started.
void use_quick_updater(fwup::ApplicationConfiguration const&)
{
    auto& updaters = fwup::global_detector_updater_registry();
    updaters.clear();
    updaters.append(QSharedPointer<fwup::PellamDetectorUpdater>::create(
        fwup::pellam_settings_table(), cvu::test::quick_installation_timing()));
}

void before_start_up()
{
    if (options.quick)
        fwup::add_detector_support(&use_quick_updater);
    if (fault)
        fault->armAtInstallation();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(before_start_up)

int main(int argc, char** argv)
{
    auto const parsed = parse(argc, argv);
    if (!parsed) {
        print_usage();
        return 2;
    }
    options = *parsed;

    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath("config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", QDir(home.path()).filePath("data").toLocal8Bit());

    // The container goes where the program looks for the firmware carried in its bundle.
    auto const firmwareFolder =
        QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteDir().absoluteFilePath("../Resources/firmware");
    QDir().mkpath(firmwareFolder);
    firmware_test::SinglePellamFirmware firmware;
    firmware.controlPodVersion = {6, 2, 0};
    firmware.builder(cvu::test::KeySet::PRODUCTION).writeTo(firmwareFolder, "demo.cvb");

    cvu::test::FakeHidBus bus;
    cvsw::vorlat::ScopedHidApiOverride hid(bus);
    cvu::test::EmulatedPellamDetector detector(bus, QStringLiteral("/dev/hidraw-demo"));
    auto& pod = detector.pod();
    pod.identity().productModel = 1;
    pod.identity().hardwareRevision = 1;
    pod.setNewFirmwareVersion(6, 2, 0);
    if (options.bootloader)
        pod.setFirmware(cvu::test::EmulatedControlPod::Firmware::BOOTLOADER);
    pod.setUpgradeAllowed(!options.refuseUpgrade);
    if (options.cannotStoreSettings) {
        // Going down from 6.11 the older firmware needs the settings stored in its layout.
        pod.identity().softwareMinor = 11;
        pod.setSettingsStoreSupported(false);
    }
    auto& tamber = detector.tamber();
    tamber.identity().productModel = 3;
    tamber.identity().hardwareRevision = 3;
    // Older than the container's 1.4.2, so that both components are updated.
    tamber.identity().softwareMajor = 1;
    tamber.identity().softwareMinor = 3;
    tamber.identity().softwarePatch = 0;
    tamber.setNewFirmwareVersion(1, 4, 2);
    std::optional<cvu::test::DetectorFault> injected;
    if (options.faultStep)
        fault = &injected.emplace(detector, *options.faultStep, options.faultKind);
    return fwup::run_application(argc > 0 ? 1 : 0, argv);
}
