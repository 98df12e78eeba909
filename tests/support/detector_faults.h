#pragma once

#include "cvsw/vorlat/control/control_types.h"
#include "tests/support/emulated_pellam_detector.h"

#include <QString>
#include <QTimer>

#include <cstdint>
#include <optional>
#include <vector>

namespace cvu::test {

// One step of an installation as the detector sees it: the nth command of an id in a mode on a unit.
struct InstallationStep {
    char const* name;
    EmulatedPellamDetector::Unit unit;
    std::uint16_t commandId;
    cvsw::vorlat::control::Mode mode;
    int occurrence;
};

// The steps of an installation where a fault tells something: the upgrade screen, the Tamber module's
// images and reset, the settings, the pod's reset, chunks of its firmware (ten of them for a 10 000-byte
// image) and graphics, its return to the application, the validity read.
std::vector<InstallationStep> const& installation_steps();
std::optional<InstallationStep> installation_step(QString const& name);

// Makes the detector leave the bus (and come back a little later, under a new path) or lose one answer
// when an installation reaches a step, counted from when it is armed.
class DetectorFault {
public:
    enum class Kind { LEAVES_AND_RETURNS, LOSES_AN_ANSWER };
    static constexpr int ABSENCE_MS = 300;

    DetectorFault(EmulatedPellamDetector& detector, InstallationStep step, Kind kind);

    // Counts the step from now.
    void arm();
    // Counts the step from the first command that only an installation sends.
    void armAtInstallation();
    bool fired() const { return fired_; }

private:
    void watch();

    EmulatedPellamDetector& detector_;
    InstallationStep step_;
    Kind kind_;
    std::optional<std::size_t> baseline_;
    bool waitingForInstallation_ = false;
    bool fired_ = false;
    QTimer timer_;
};

} // namespace cvu::test
