// The application path: the pod runs its application when the installation finds it.
#include "fwup/install/rxa_and_tamber_updater.h"

#include <QDebug>
#include <QFile>

#include <cmath>

namespace fwup {

namespace {

// A null file counts as 0 bytes, so an image the update does not carry takes no share of the
// progress bar.
std::uint64_t file_size(QTemporaryFile const* file)
{
    return file ? static_cast<std::uint64_t>(QFile(file->fileName()).size()) : 0;
}

} // namespace

bool RxaAndTamberUpdater::startUpdateApplication(ISystemIdentity const& identity, QString const& location,
                                                 ISystemUpdate const& update)
{
    // Must come first: it fills identity_, files_ and update_, which the following steps read
    // without checking that a path was begun.
    auto const* systemUpdate = beginPath(identity, update);
    if (!systemUpdate)
        return false;
    location_ = location;
    // The sizes weigh the two transfers against each other in application_path_percent, so they
    // are taken before the first worker can report a percentage.
    controlPodBytes_ = file_size(&systemUpdate->controlPodFirmware());
    auto const& tamber = systemUpdate->tamberUpdate();
    tamberBytes_ = file_size(tamber.cpuAppFirmware.get()) + file_size(tamber.cpuNetFirmware.get());
    emit updateProgress(false, 0);
    applicationCheckSettings();
    return true;
}

// Before anything is put: settings that older software needs stored and that the detector cannot store
// would be lost, so such a downgrade is not begun at all.
void RxaAndTamberUpdater::applicationCheckSettings()
{
    beginStep("CHECKING THAT THE SETTINGS CAN BE KEPT", [this] {
        auto const installed = installedPodVersion();
        // An unknown version goes straight to onFailure_ instead of stepFailed, since finding the
        // pod again would not supply it.
        if (!installed) {
            onFailure_();
            return;
        }
        settingsStorer_.check(
            swVerRangeToUserSettingsVer_, *installed, targetPodVersion(), location_,
            pump_.forThisRun([this](bool storable) {
                if (!storable) {
                    run_.noteFailure(
                        QStringLiteral("the detector cannot store its user settings for the older software"));
                    // Set before the event is posted, because end hands the cause to listeners
                    // when that event finishes the run.
                    cause_ = InstallationFailure::SETTINGS_NOT_STORABLE;
                }
                post(storable);
            }),
            failing(QStringLiteral("the detector could not be asked whether it can store its "
                                   "user settings")));
        waitForEvent([this] { applicationShowScreen(); });
    });
}

void RxaAndTamberUpdater::applicationShowScreen()
{
    // Asked while written_ is still false, so a detector that refuses the upgrade ends the run
    // before either component is touched.
    beginStep("INDICATE UPGRADE", [this] { indicateUpgrade([this] { applicationStoreSettings(); }, true); });
}

// Before the first file of either component is put: the store writes the pod's settings record, which the
// module's update leaves alone, and a store that fails leaves the detector as it was.
void RxaAndTamberUpdater::applicationStoreSettings()
{
    beginStep("STORING SETTINGS", [this] {
        // A pod that cannot be reached goes through stepFailed and may be searched for, instead of
        // being reported as one whose settings cannot be stored.
        if (!establishConnection(location_)) {
            stepFailed();
            return;
        }
        // Settings that must be stored and are not would be lost with the older software: nothing is put
        // then.
        migrateSettings(serialNumber_, targetPodVersion(), pump_.forThisRun([this](bool) { post(true); }),
                        pump_.forThisRun([this] {
                            qCritical()
                                << "The user settings were not stored: nothing is put on the detector";
                            run_.noteFailure(QStringLiteral("the user settings were not stored"));
                            cause_ = InstallationFailure::SETTINGS_NOT_STORABLE;
                            post(false);
                        }));
        waitForEvent([this] { applicationTamberUpdate(); });
    });
}

void RxaAndTamberUpdater::applicationTamberUpdate()
{
    beginStep("PERFORMING TAMBER UPDATE", [this] {
        // False comes back only before updateTamber has armed a wait, so the failure has to be
        // raised here. Later failures arrive through the pump, and calling stepFailed for those
        // too would handle them twice.
        if (!updateTamber([this](Percent percent) { applicationProgress(percent); },
                          [this] { applicationPutControlPodFiles(); }))
            stepFailed();
    });
}

void RxaAndTamberUpdater::applicationPutControlPodFiles()
{
    beginStep("PERFORMING CONTROL POD FILE TRANSFER", [this] {
        // Set before the putter starts: its percentages would otherwise be weighed as Tamber
        // progress and the bar would stand still until the pod's share overtook it.
        applicationPathControlPodPhase_ = true;
        putControlPodFiles([this](Percent percent) { applicationProgress(percent); },
                           [this] { applicationLogIn(); });
    });
}

void RxaAndTamberUpdater::applicationLogIn()
{
    report(APPLICATION_TRANSFER_END_PERCENT + 1);
    logInThenShowScreen("LOGIN AFTER FILE PUT", "INDICATE UPGRADE AGAIN", [this] {
        report(APPLICATION_TRANSFER_END_PERCENT + 2);
        beginStep("UPGRADEABLE COMPONENT VALIDITY GET", [this] {
            readValidity(
                [this](Step store) {
                    // The three small steps after the transfer each move the bar by one, and 100
                    // is left for a valid verdict.
                    report(APPLICATION_TRANSFER_END_PERCENT + 3);
                    store();
                },
                [this] {
                    beginStep("CHECKING VALIDITY", [this] { judgeValidity([this] { report(100); }); });
                });
        });
    });
}

// Weighs each transfer by its bytes, Tamber first. With 300 pod bytes and 100 Tamber bytes the
// shares are 0.75 and 0.25: a Tamber worker at 40 gives 10, a pod worker at 40 gives 30 + 25 = 55.
// The result is then scaled to the part of the bar that ends at APPLICATION_TRANSFER_END_PERCENT.
int application_path_percent(std::uint64_t controlPodBytes, std::uint64_t tamberBytes, bool controlPodPhase,
                             Percent workerPercent)
{
    double const total = double(controlPodBytes) + double(tamberBytes);
    double const tamberShare = total > 0 ? double(tamberBytes) / total : 0;
    // With no bytes at all the pod takes the whole share, which avoids a division by zero and
    // still lets the bar move.
    double const controlPodShare = total > 0 ? double(controlPodBytes) / total : 1;
    double const p = workerPercent.value();
    double const whole = controlPodPhase ? controlPodShare * p + tamberShare * 100 : tamberShare * p;
    // Truncation keeps the transfer's end percent from showing before the last worker has reached
    // 100.
    return int(std::trunc(whole * APPLICATION_TRANSFER_END_PERCENT / 100.0));
}

void RxaAndTamberUpdater::applicationProgress(Percent percent)
{
    report(
        application_path_percent(controlPodBytes_, tamberBytes_, applicationPathControlPodPhase_, percent));
}

} // namespace fwup
