#include "tests/support/detector_faults.h"

#include "cvsw/vorlat/control/command_ids.h"
#include "cvsw/vorlat/control/readiness_commands.h"

#include <algorithm>

namespace cvu::test {

namespace {

using cvsw::vorlat::control::Mode;
using Unit = EmulatedPellamDetector::Unit;
namespace command_id = cvsw::vorlat::control::command_id;

} // namespace

std::vector<InstallationStep> const& installation_steps()
{
    auto const put = command_id::FILE_PUT_LPD;
    static std::vector<InstallationStep> const steps{
        {"screen", Unit::POD, command_id::INDICATE_FIRMWARE_UPGRADE, Mode::SET, 1},
        {"second-screen", Unit::POD, command_id::INDICATE_FIRMWARE_UPGRADE, Mode::SET, 2},
        {"module-second-chunk", Unit::TAMBER, put, Mode::SET, 2},
        {"module-reset", Unit::TAMBER, command_id::SOFTWARE_RESET, Mode::SET, 1},
        {"settings", Unit::POD, command_id::STORE_USER_SETTINGS_RECORD, Mode::SET, 1},
        {"pod-reset", Unit::POD, command_id::SOFTWARE_RESET_TO_BOOTLOADER, Mode::SET, 1},
        {"pod-first-chunk", Unit::POD, put, Mode::SET, 1},
        {"pod-fifth-chunk", Unit::POD, put, Mode::SET, 5},
        {"pod-last-chunk", Unit::POD, put, Mode::SET, 11},
        {"pod-graphics", Unit::POD, put, Mode::SET, 12},
        {"return-to-application", Unit::POD, command_id::SOFTWARE_RESET, Mode::SET, 1},
        {"second-return", Unit::POD, command_id::SOFTWARE_RESET, Mode::SET, 2},
        {"validity", Unit::POD, cvsw::vorlat::control::UpgradeableComponentValidityCommand::ID, Mode::GET, 1},
    };
    return steps;
}

std::optional<InstallationStep> installation_step(QString const& name)
{
    for (auto const& step : installation_steps())
        if (name == QLatin1String(step.name))
            return step;
    return std::nullopt;
}

DetectorFault::DetectorFault(EmulatedPellamDetector& detector, InstallationStep step, Kind kind)
    : detector_(detector)
    , step_(step)
    , kind_(kind)
{
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { watch(); });
}

void DetectorFault::arm()
{
    baseline_ = detector_.commandLog().size();
    waitingForInstallation_ = false;
    fired_ = false;
    timer_.start(1);
}

void DetectorFault::armAtInstallation()
{
    arm();
    waitingForInstallation_ = true;
}

void DetectorFault::watch()
{
    auto const& log = detector_.commandLog();
    if (waitingForInstallation_) {
        auto const started =
            std::find_if(log.begin() + std::ptrdiff_t(*baseline_), log.end(), [](auto const& entry) {
                auto const id = entry.command.id;
                return id == command_id::INDICATE_FIRMWARE_UPGRADE || id == command_id::FILE_PUT_LPD ||
                       id == command_id::SOFTWARE_RESET_TO_BOOTLOADER ||
                       id == command_id::STORE_USER_SETTINGS_RECORD;
            });
        if (started == log.end())
            return;
        baseline_ = std::size_t(started - log.begin());
        waitingForInstallation_ = false;
    }
    int seen = 0;
    for (auto i = *baseline_; i < log.size(); ++i) {
        auto const& [unit, command] = log[i];
        if (unit == step_.unit && command.id == step_.commandId && command.mode == step_.mode)
            ++seen;
    }
    if (seen < step_.occurrence)
        return;
    timer_.stop();
    fired_ = true;
    if (kind_ == Kind::LOSES_AN_ANSWER) {
        (step_.unit == Unit::POD ? detector_.pod() : detector_.tamber()).dropFirstRequests(1);
        return;
    }
    detector_.vanish();
    QTimer::singleShot(ABSENCE_MS, &timer_,
                       [this] { detector_.reappear(QStringLiteral("/dev/hidraw-back")); });
}

} // namespace cvu::test
