#pragma once

#include "cvsw/vorlat/control/control_types.h"
#include "tests/support/emulated_pellam_detector.h"

#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace cvu::test {

// One step of an installation as the detector sees it: the nth command of an id in a mode on a unit,
// counted once the pod has been asked to show the upgrade screen a number of times.
struct InstallationStep {
    char const* name;
    EmulatedPellamDetector::Unit unit;
    std::uint16_t commandId;
    cvsw::vorlat::control::Mode mode;
    int occurrence;
    int afterScreens = 0;
};

// The steps of an installation where a fault tells something: the upgrade screens, the Tamber module's
// images and reset, the settings, the pod's reset, chunks of its firmware and graphics, its returns to the
// application, the validity read of the identification that finds the pod again and the installation's
// own after its second screen. Besides, every chunk of the images of the test firmware
// (firmware_test::SinglePellamFirmware): "pod-chunk-1" to "pod-chunk-11" for the pod's 10 000-byte
// firmware with its closing chunk, "module-cpuapp-chunk-1" to 6 and "module-cpunet-chunk-1" to 6 for the
// module's 5000- and 4097-byte images, and "pod-graphics-closing-chunk".
std::vector<InstallationStep> const& installation_steps();
std::vector<InstallationStep> const& chunk_steps();
std::optional<InstallationStep> installation_step(QString const& name);

// Another detector on the same bus whose pod reports the serial number of `detector`, told apart only by
// its wireless module's serial number or, without `otherModule`, by its user verification code. It sits on
// `detector`'s port with `onTheDetectorsPort`, otherwise on one of its own, and takes the same new firmware
// as a detector of its kind would.
std::unique_ptr<EmulatedPellamDetector> make_twin(EmulatedPellamDetector& detector, bool otherModule,
                                                  bool onTheDetectorsPort = false);

// Calls its action once an installation reaches a step, counted from when it is armed, on the very command
// of the step, before the detector answers it.
class StepWatch {
public:
    StepWatch(EmulatedPellamDetector& detector, InstallationStep step, std::function<void()> onStep);
    StepWatch(StepWatch const&) = delete;
    StepWatch& operator=(StepWatch const&) = delete;

    // Counts the step from now.
    void arm();
    // Counts the step from the first command that only an installation sends.
    void armAtInstallation();
    bool fired() const { return fired_; }

private:
    void observe(EmulatedPellamDetector::LoggedCommand const& logged);

    InstallationStep step_;
    std::function<void()> onStep_;
    bool armed_ = false;
    bool waitingForInstallation_ = false;
    int seen_ = 0;
    int screens_ = 0;
    bool fired_ = false;
    // The detector may outlive the watch.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Makes the detector misbehave when an installation reaches a step, counted from when it is armed, on the
// very command of the step: it leaves the bus and comes back under a new path, a moment later as a device
// that re-enumerates or after a while, or it loses the next request. The twin kinds make it leave for a
// while during which another detector with its pod's serial number appears on another port, with another
// wireless module (running its application, where it reports the module, or running what the pod runs,
// where a pod in its bootloader reports none and only the port tells them apart) or another user
// verification code (running what the pod runs); the twin leaves again a while after the detector is back.
class DetectorFault {
public:
    enum class Kind {
        LEAVES_AND_RETURNS,
        REENUMERATES,
        LOSES_AN_ANSWER,
        TWIN_WITH_ANOTHER_MODULE,
        TWIN_WITH_ANOTHER_CODE,
        TWIN_WITH_ONLY_ANOTHER_MODULE,
    };
    static constexpr int ABSENCE_MS = 300;
    static constexpr int REENUMERATION_MS = 20;
    static constexpr int TWIN_ALONE_MS = 3000;
    static constexpr int TWIN_OVERLAP_MS = 1000;

    DetectorFault(EmulatedPellamDetector& detector, InstallationStep step, Kind kind);
    ~DetectorFault();
    DetectorFault(DetectorFault const&) = delete;
    DetectorFault& operator=(DetectorFault const&) = delete;

    void arm() { watch_.arm(); }
    void armAtInstallation() { watch_.armAtInstallation(); }
    bool fired() const { return watch_.fired(); }
    // Whether a twin appeared and was asked to change anything: a file, a reset, its settings or its
    // screen.
    bool twinWrittenTo() const;
    bool twinPresent() const { return twin_ != nullptr; }
    QString const& twinPort() const { return twinPort_; }

private:
    void fire();
    void bringTwin();
    // What the twin was asked, while it is there and after it left.
    std::vector<EmulatedPellamDetector::LoggedCommand> const& twinCommands() const;

    EmulatedPellamDetector& detector_;
    InstallationStep step_;
    Kind kind_;
    StepWatch watch_;
    std::unique_ptr<EmulatedPellamDetector> twin_;
    QString twinPort_;
    std::vector<EmulatedPellamDetector::LoggedCommand> twinLog_;
    QTimer twinTimer_;
};

// A command that changes a unit rather than asks it something.
bool is_write(EmulatedPellamDetector::LoggedCommand const& logged);

} // namespace cvu::test
