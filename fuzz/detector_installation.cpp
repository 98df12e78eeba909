#include "fuzz/detector_installation.h"

#include "cvsw/vorlat/hid/hid_api.h"
#include "fuzz/firmware_description.h"
#include "fuzz/fuzz_support.h"
#include "fwup/core/nested_wait.h"
#include "fwup/families/pellam/pellam_detector_updater.h"
#include "fwup/families/pellam/pellam_registrar.h"
#include "fwup/firmware/pellam_firmware_file_parser.h"
#include "fwup/firmware/pellam_image_extractor.h"
#include "fwup/identification/pellam_detector_identifier.h"
#include "tests/support/emulated_pellam_detector.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdlib>
#include <stdexcept>

namespace cvu::fuzz {

namespace {

// Far beyond what the updater's own bounded steps allow a run against any detector.
constexpr int INSTALLATION_LIMIT_MS = 2 * 3600 * 1000;
// After the verdict, longer than any of the updater's timers, each of which a late second verdict would need.
constexpr int AFTER_THE_VERDICT_MS = 30000;

// The versions the firmware brings; the emulated detector reports them once it has been given it.
constexpr cvsw::cvbv3::SoftwareVersion INSTALLED_POD_VERSION{6, 2, 0};
constexpr cvsw::cvbv3::SoftwareVersion INSTALLED_TAMBER_VERSION{2, 5, 0};
// The emulated detector's hardware version.
constexpr std::uint32_t DETECTOR_HARDWARE_VERSIONS = 0b1000;

std::unique_ptr<fwup::ISystemUpdate> extracted_update(QString const& folder)
{
    auto const path = folder + QStringLiteral("/firmware.cvb");
    write_file(path, build_container(pellam_firmware(INSTALLED_POD_VERSION, INSTALLED_TAMBER_VERSION,
                                                     DETECTOR_HARDWARE_VERSIONS)));
    auto const files = pellam_parser().parseFile(path);
    return files.size() == 1 ? pellam_extractor().extractFirmware(*files.front()) : nullptr;
}

std::unique_ptr<fwup::ISystemIdentity> identity_in(test::EmulatedControlPod::Firmware firmware)
{
    test::FakeHidBus bus;
    cvsw::vorlat::ScopedHidApiOverride const hid(bus);
    test::EmulatedPellamDetector detector(bus, QStringLiteral("/dev/hidraw-identity"));
    configure_emulated_detector(detector, firmware);
    fwup::PellamDetectorIdentifier identifier(std::nullopt);
    return identifier.identifyDetector(detector.location());
}

} // namespace

void configure_emulated_detector(test::EmulatedPellamDetector& detector,
                                 test::EmulatedControlPod::Firmware firmware)
{
    // Models the family's operator passwords are for, as the identification tests have them.
    detector.pod().identity().productModel = 1;
    detector.tamber().identity().productModel = 3;
    detector.pod().setFirmware(firmware);
    auto const installs = [](auto& unit, cvsw::cvbv3::SoftwareVersion const& version) {
        unit.setNewFirmwareVersion(version.major, version.minor, version.patch);
    };
    installs(detector.pod(), INSTALLED_POD_VERSION);
    installs(detector.tamber(), INSTALLED_TAMBER_VERSION);
}

InstallationInputs const& installation_inputs()
{
    static InstallationInputs const* const inputs = [] {
        static QTemporaryDir folder;
        // The family as start-up registers it: its locators find the pod again, its connection factory and
        // password generators reach it.
        fwup::register_pellam_family({QDir(folder.path()), QUrl(), false});
        auto* made = new InstallationInputs;
        made->update = extracted_update(folder.path());
        made->application = identity_in(test::EmulatedControlPod::Firmware::APPLICATION);
        made->bootloader = identity_in(test::EmulatedControlPod::Firmware::BOOTLOADER);
        auto const* pellam = dynamic_cast<fwup::PellamSystemUpdate const*>(made->update.get());
        if (!pellam || !made->application || !made->bootloader)
            throw std::runtime_error("the installation's inputs could not be made");
        namespace file_id = cvsw::corvane::file_id;
        made->files = {
            {file_id::CONTROL_POD_FIRMWARE, read_file(pellam->controlPodFirmware().fileName())},
            {file_id::GRAPHICAL_ASSETS, read_file(pellam->graphicalAssetsFirmware().fileName())},
            {file_id::TAMBER_CPUAPP_IMAGE, read_file(pellam->tamberUpdate().cpuAppFirmware->fileName())},
            {file_id::TAMBER_CPUNET_IMAGE, read_file(pellam->tamberUpdate().cpuNetFirmware->fileName())},
        };
        return made;
    }();
    return *inputs;
}

InstallationEnd run_installation(InstallationPath path, QString const& location)
{
    auto const& inputs = installation_inputs();
    auto const& identity = path == InstallationPath::APPLICATION ? *inputs.application : *inputs.bootloader;
    fwup::PellamDetectorUpdater updater(fwup::pellam_settings_table());
    fwup::DetectorUpdater& asTheProgramHasIt = updater;
    InstallationEnd end;
    QObject::connect(&asTheProgramHasIt, &fwup::DetectorUpdater::finished,
                     [&end](fwup::UpdaterStatus status) {
                         if (end.verdicts++ == 0)
                             end.status = static_cast<int>(status);
                     });
    auto const began = std::chrono::steady_clock::now();
    end.started = asTheProgramHasIt.startUpdate(identity, location, *inputs.update);
    if (!end.started)
        return end;
    fwup::wait_in_slices([&end] { return end.verdicts > 0; }, INSTALLATION_LIMIT_MS);
    end.took = std::chrono::steady_clock::now() - began;
    // Time for a second verdict, which must not come.
    fwup::wait_in_slices([] { return false; }, AFTER_THE_VERDICT_MS);
    return end;
}

} // namespace cvu::fuzz
