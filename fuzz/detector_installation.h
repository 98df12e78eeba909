#pragma once

#include "fuzz/detector_conversation.h"
#include "tests/support/emulated_control_pod.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>

namespace fwup {
class ISystemIdentity;
class ISystemUpdate;
} // namespace fwup

namespace cvu::test {
class EmulatedPellamDetector;
} // namespace cvu::test

// A whole installation of a small Pellam firmware as the program runs one, through the family's updater,
// for the installation target and for the seeds that the emulated detector's real conversations make.
namespace cvu::fuzz {

// The two paths: the pod found in its application, or in its bootloader.
enum class InstallationPath { APPLICATION, BOOTLOADER };

// What the installation puts: the images of a firmware extracted as the program extracts it, and the
// identities of the emulated detector as the program's identifier reads them. Made once, with the Qt
// application made; registers the family, as start-up does.
struct InstallationInputs {
    std::unique_ptr<fwup::ISystemUpdate> update;
    std::unique_ptr<fwup::ISystemIdentity> application;
    std::unique_ptr<fwup::ISystemIdentity> bootloader;
    // The file of each id, as it must arrive.
    std::map<std::uint16_t, QByteArray> files;
};
InstallationInputs const& installation_inputs();

// The emulated detector as the seeds and the inputs' identities have it: its firmware, the models the
// family's operator passwords are for, and the versions it reports once it has been given the firmware.
void configure_emulated_detector(test::EmulatedPellamDetector& detector,
                                 test::EmulatedControlPod::Firmware firmware);

struct InstallationEnd {
    // How many times the updater finished, and the status of the first.
    int verdicts = 0;
    int status = -1;
    bool started = false;
    std::chrono::nanoseconds took{};
};

// Runs one installation on the detector at the location through a new updater of the family, at the
// program's timings, to its verdict and a while beyond.
InstallationEnd run_installation(InstallationPath path, QString const& location);

} // namespace cvu::fuzz
