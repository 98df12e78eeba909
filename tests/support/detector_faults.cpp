/*
 * Describes points of an installation as the nth matching command on a unit and makes the detector
 * fail when one is reached. A StepWatch observes the detector's commands and, once armed, counts
 * those that match its step; a DetectorFault owns such a watch and reacts by losing a request,
 * leaving the bus or also bringing up a twin. Nothing fires before arming, and a watch fires once
 * per arming. The twin runs on timers, so its part of a fault needs a running event loop.
 */
#include "tests/support/detector_faults.h"

#include "cvsw/vorlat/control/command_ids.h"
#include "cvsw/vorlat/control/readiness_commands.h"

#include <algorithm>
#include <string>

namespace cvu::test {

namespace {

using cvsw::vorlat::control::Mode;
using Unit = EmulatedPellamDetector::Unit;
namespace command_id = cvsw::vorlat::control::command_id;

// The chunks of the test firmware's images, each with its closing zero-length chunk.
constexpr int POD_FIRMWARE_CHUNKS = 11;
constexpr int POD_GRAPHICS_CHUNKS = 9;
constexpr int CPUAPP_CHUNKS = 6;
constexpr int CPUNET_CHUNKS = 6;
constexpr std::uint16_t VALIDITY = cvsw::vorlat::control::UpgradeableComponentValidityCommand::ID;

// The mode is not looked at, so a GET with one of these ids ends the wait for an installation too.
bool starts_installation(EmulatedPellamDetector::LoggedCommand const& logged)
{
    auto const id = logged.command.id;
    return id == command_id::INDICATE_FIRMWARE_UPGRADE || id == command_id::FILE_PUT_LPD ||
           id == command_id::SOFTWARE_RESET_TO_BOOTLOADER || id == command_id::STORE_USER_SETTINGS_RECORD;
}

// Names that live as long as the table.
char const* kept(std::string name)
{
    // Each string has its own allocation, so the pointers handed out earlier stay valid when the
    // vector grows.
    static std::vector<std::unique_ptr<std::string>> names;
    names.push_back(std::make_unique<std::string>(std::move(name)));
    return names.back()->c_str();
}

// `first` is where the image's chunk 1 falls in the unit's count of FILE_PUT_LPD commands. The
// module's second image starts at 7, so its chunk 3 is occurrence 7 + 3 - 1 = 9.
void add_chunks(std::vector<InstallationStep>& steps, char const* image, Unit unit, int first, int count)
{
    for (int chunk = 1; chunk <= count; ++chunk)
        steps.push_back({kept(std::string(image) + "-chunk-" + std::to_string(chunk)), unit,
                         command_id::FILE_PUT_LPD, Mode::SET, first + chunk - 1});
}

} // namespace

std::vector<InstallationStep> const& installation_steps()
{
    auto const put = command_id::FILE_PUT_LPD;
    // The fifth value is the occurrence and the optional sixth is afterScreens: "validity" is the
    // first such GET once two upgrade screens were asked for, "identification-validity" the first
    // one since arming.
    static std::vector<InstallationStep> const steps{
        {"screen", Unit::POD, command_id::INDICATE_FIRMWARE_UPGRADE, Mode::SET, 1},
        {"second-screen", Unit::POD, command_id::INDICATE_FIRMWARE_UPGRADE, Mode::SET, 2},
        {"module-second-chunk", Unit::TAMBER, put, Mode::SET, 2},
        {"module-reset", Unit::TAMBER, command_id::SOFTWARE_RESET, Mode::SET, 1},
        {"settings", Unit::POD, command_id::STORE_USER_SETTINGS_RECORD, Mode::SET, 1},
        {"pod-reset", Unit::POD, command_id::SOFTWARE_RESET_TO_BOOTLOADER, Mode::SET, 1},
        {"pod-first-chunk", Unit::POD, put, Mode::SET, 1},
        {"pod-fifth-chunk", Unit::POD, put, Mode::SET, 5},
        {"pod-last-chunk", Unit::POD, put, Mode::SET, POD_FIRMWARE_CHUNKS},
        {"pod-graphics", Unit::POD, put, Mode::SET, POD_FIRMWARE_CHUNKS + 1},
        {"return-to-application", Unit::POD, command_id::SOFTWARE_RESET, Mode::SET, 1},
        {"second-return", Unit::POD, command_id::SOFTWARE_RESET, Mode::SET, 2},
        {"identification-validity", Unit::POD, VALIDITY, Mode::GET, 1},
        {"validity", Unit::POD, VALIDITY, Mode::GET, 1, 2},
    };
    return steps;
}

std::vector<InstallationStep> const& chunk_steps()
{
    static std::vector<InstallationStep> const steps = [] {
        std::vector<InstallationStep> chunks;
        add_chunks(chunks, "pod", Unit::POD, 1, POD_FIRMWARE_CHUNKS);
        // The graphics chunks continue the pod's count after the firmware's, so the closing one is
        // number 11 + 9 = 20.
        chunks.push_back({"pod-graphics-closing-chunk", Unit::POD, command_id::FILE_PUT_LPD, Mode::SET,
                          POD_FIRMWARE_CHUNKS + POD_GRAPHICS_CHUNKS});
        add_chunks(chunks, "module-cpuapp", Unit::TAMBER, 1, CPUAPP_CHUNKS);
        add_chunks(chunks, "module-cpunet", Unit::TAMBER, CPUAPP_CHUNKS + 1, CPUNET_CHUNKS);
        return chunks;
    }();
    return steps;
}

// Looks through the installation steps before the chunk steps and copies the first exact match; an
// unknown name gives nullopt.
std::optional<InstallationStep> installation_step(QString const& name)
{
    for (auto const* steps : {&installation_steps(), &chunk_steps()})
        for (auto const& step : *steps)
            if (name == QLatin1String(step.name))
                return step;
    return std::nullopt;
}

bool is_write(EmulatedPellamDetector::LoggedCommand const& logged)
{
    auto const& command = logged.command;
    switch (command.id) {
    case command_id::SOFTWARE_RESET:
    case command_id::SOFTWARE_RESET_TO_BOOTLOADER:
        // A reset counts as a write in whatever mode it comes, while the ids below count only with
        // SET.
        return true;
    case command_id::FILE_PUT_LPD:
    case command_id::STORE_USER_SETTINGS_RECORD:
    case command_id::INDICATE_FIRMWARE_UPGRADE:
        return command.mode == Mode::SET;
    default:
        return false;
    }
}

StepWatch::StepWatch(EmulatedPellamDetector& detector, InstallationStep step, std::function<void()> onStep)
    : step_(step)
    , onStep_(std::move(onStep))
{
    // The observer is not removed when the watch goes. Its weak pointer expires with alive_, and
    // later commands are then ignored instead of reaching a destroyed watch.
    detector.addCommandObserver([this, alive = std::weak_ptr<bool>(alive_)](auto const& logged) {
        if (!alive.expired())
            observe(logged);
    });
}

// Clears the counts and fired_ of an earlier run, so one watch can serve several installations.
void StepWatch::arm()
{
    armed_ = true;
    waitingForInstallation_ = false;
    seen_ = 0;
    screens_ = 0;
    fired_ = false;
}

void StepWatch::armAtInstallation()
{
    // Has to come before the flag is set, because arm() clears it.
    arm();
    waitingForInstallation_ = true;
}

void StepWatch::observe(EmulatedPellamDetector::LoggedCommand const& logged)
{
    if (!armed_)
        return;
    if (waitingForInstallation_) {
        if (!starts_installation(logged))
            return;
        // There is no return here: the command that opens the installation is itself counted, so
        // the very first upgrade screen can be the step.
        waitingForInstallation_ = false;
    }
    auto const& command = logged.command;
    // Screens are counted before the test below, so with afterScreens at 2 the second screen
    // already opens the counting. Matching commands seen earlier do not add to seen_.
    if (logged.unit == Unit::POD && command.id == command_id::INDICATE_FIRMWARE_UPGRADE &&
        command.mode == Mode::SET)
        ++screens_;
    if (screens_ < step_.afterScreens || logged.unit != step_.unit || command.id != step_.commandId ||
        command.mode != step_.mode)
        return;
    // For an occurrence of 5, the first four matches return here and the fifth goes on.
    if (++seen_ < step_.occurrence)
        return;
    // Disarmed before the action runs, so commands that the action causes cannot fire it again,
    // and the action may arm the watch anew.
    armed_ = false;
    fired_ = true;
    onStep_();
}

DetectorFault::DetectorFault(EmulatedPellamDetector& detector, InstallationStep step, Kind kind)
    : detector_(detector)
    , step_(step)
    , kind_(kind)
    , watch_(detector, step, [this] { fire(); })
{
    // The timeout destroys the twin, so a second one would read the log through a null pointer.
    twinTimer_.setSingleShot(true);
}

DetectorFault::~DetectorFault() = default;

void DetectorFault::fire()
{
    switch (kind_) {
    case Kind::LOSES_AN_ANSWER:
        (step_.unit == Unit::POD ? detector_.pod() : detector_.tamber()).dropFirstRequests(1);
        return;
    case Kind::LEAVES_AND_RETURNS:
        detector_.leaveFor(ABSENCE_MS);
        return;
    case Kind::REENUMERATES:
        detector_.leaveFor(REENUMERATION_MS);
        return;
    case Kind::TWIN_WITH_ANOTHER_MODULE:
    case Kind::TWIN_WITH_ANOTHER_CODE:
    case Kind::TWIN_WITH_ONLY_ANOTHER_MODULE:
        detector_.leaveFor(TWIN_ALONE_MS);
        // Not from inside the detector's own frame handling.
        QTimer::singleShot(0, &twinTimer_, [this] { bringTwin(); });
        return;
    }
}

std::unique_ptr<EmulatedPellamDetector> make_twin(EmulatedPellamDetector& detector, bool otherModule,
                                                  bool onTheDetectorsPort)
{
    auto twin = std::make_unique<EmulatedPellamDetector>(detector.bus(), QStringLiteral("/dev/hidraw-twin"),
                                                         detector.productId());
    if (onTheDetectorsPort)
        twin->moveToPort(detector.port());
    twin->setResetAbsenceMs(detector.resetAbsenceMs());
    // Both units take over the whole identity before one field is altered below. In the other
    // order the copy would undo the difference.
    for (auto const& [from, to] :
         {std::pair(&detector.pod(), &twin->pod()), std::pair(&detector.tamber(), &twin->tamber())}) {
        to->identity() = from->identity();
        if (auto const version = from->newFirmwareVersion())
            to->setNewFirmwareVersion((*version)[0], (*version)[1], (*version)[2]);
    }
    // Flipping all bits of the last serial byte is certain to change it: 0x12 becomes 0xED.
    if (otherModule)
        twin->tamber().identity().serialNumber.back() ^= 0xFF;
    else
        twin->pod().identity().userVerificationCode += 1;
    return twin;
}

void DetectorFault::bringTwin()
{
    using Firmware = EmulatedControlPod::Firmware;
    // Both kinds with another module pass true here. The port argument keeps its default, so the
    // twin is not moved to the detector's port.
    twin_ = make_twin(detector_, kind_ != Kind::TWIN_WITH_ANOTHER_CODE);
    // Kept separately so that twinPort() still answers once the twin has left.
    twinPort_ = twin_->port();
    twin_->pod().setFirmware(kind_ == Kind::TWIN_WITH_ANOTHER_MODULE ? Firmware::APPLICATION
                                                                     : detector_.pod().firmware());
    // The log is copied before the twin is destroyed, as twinCommands() reads twinLog_ from then
    // on.
    QObject::connect(&twinTimer_, &QTimer::timeout, &twinTimer_, [this] {
        twinLog_ = twin_->commandLog();
        twin_.reset();
    });
    // The twin stays 3000 + 1000 = 4000 ms. The detector is away for 3000 ms, so both are present
    // for roughly the last 1000.
    twinTimer_.start(TWIN_ALONE_MS + TWIN_OVERLAP_MS);
}

auto DetectorFault::twinCommands() const -> std::vector<EmulatedPellamDetector::LoggedCommand> const&
{
    return twin_ ? twin_->commandLog() : twinLog_;
}

// If no twin has appeared the log is empty and the result is false.
bool DetectorFault::twinWrittenTo() const
{
    auto const& log = twinCommands();
    return std::any_of(log.begin(), log.end(), is_write);
}

} // namespace cvu::test
