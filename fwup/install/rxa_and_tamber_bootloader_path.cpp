// The bootloader path: the pod answers from its bootloader when the installation finds it, so its files
// go first and the Tamber module follows once the pod runs its application.
#include "fwup/install/rxa_and_tamber_updater.h"

#include <QDebug>

#include <cmath>

namespace fwup {

namespace {

// Two transfers of 45 each fill the bar up to 90, where the final phase begins, so these two
// constants have to change together.
constexpr double PHASE_SHARE = 45;
constexpr int FINAL_PHASE_FIRST_PERCENT = 90;

} // namespace

bool RxaAndTamberUpdater::startUpdateBootloader(ISystemIdentity const& identity, QString const& location,
                                                ISystemUpdate const& update)
{
    // Only success matters here, since beginPath also keeps the update in update_ for the later
    // steps.
    if (!beginPath(identity, update))
        return false;
    location_ = location;
    bootloaderPutControlPodFiles();
    return true;
}

void RxaAndTamberUpdater::bootloaderPutControlPodFiles()
{
    beginStep("CONTROL POD FILE TRANSFER", [this] {
        putControlPodFiles([this](Percent percent) { bootloaderProgress(percent); },
                           [this] {
                               // The files are already written at this point, so a refused upgrade
                               // screen no longer stops the run; see indicateUpgrade.
                               logInThenShowScreen("LOGIN AFTER FILE PUT", "INDICATE UPGRADE",
                                                   [this] { bootloaderTamberUpdate(); });
                           });
    });
}

void RxaAndTamberUpdater::bootloaderTamberUpdate()
{
    beginStep("TAMBER UPDATE", [this] {
        // Set before the worker starts, so that its 0 percent shows as 45 and not as 0.
        bootloaderPathTamberPhase_ = true;
        if (!updateTamber([this](Percent percent) { bootloaderProgress(percent); },
                          [this] { bootloaderResetToApplication(); }))
            stepFailed();
    });
}

void RxaAndTamberUpdater::bootloaderResetToApplication()
{
    beginStep("RESET TO APPLICATION", [this] {
        if (!establishConnection(location_)) {
            stepFailed();
            return;
        }
        // The pod shows no screen once it restarts.
        screenShown_ = false;
        // A true event only ends the wait for the request. The pod itself is looked for in the
        // next step, after waitForEvent has released this connection.
        resetToApplicationRequester_.start(pump_.poster(true),
                                           failing(QStringLiteral("the control pod refused the reset")));
        waitForEvent(poll_, [this] { bootloaderRelocate(); });
    });
}

void RxaAndTamberUpdater::bootloaderRelocate()
{
    // Entered without beginStep and with an empty body, so a failed search ends the run instead of
    // making stepFailed begin a second search.
    step_ = "FINDING THE CONTROL POD AGAIN";
    stepBody_ = {};
    directRelocator_->relocate(location_, serialNumber_,
                               pump_.forThisRun([this](cvsw::vorlat::ProductTypeId, QString const& found) {
                                   // Later connections open at location_, so the new place must be
                                   // stored before the event lets the login start.
                                   location_ = found;
                                   post(true);
                               }),
                               failing(notFound("the control pod was not found again after its reset")));
    waitForEvent([this] {
        logInThenShowScreen("LOGIN AFTER RESET", "INDICATE UPGRADE AGAIN", [this] { bootloaderValidity(); });
    });
}

void RxaAndTamberUpdater::bootloaderValidity()
{
    beginStep("UPGRADEABLE COMPONENT VALIDITY GET", [this] {
        // The last tenth of the bar runs while the validity is examined; 100 comes with the verdict.
        readValidity(
            [this](Step store) {
                // The store is handed to the pacing instead of being called at once, so the
                // verdict waits for the bar.
                pump_.pace(
                    FINAL_PHASE_FIRST_PERCENT, 99, timing_.finalStepMs,
                    [this](int percent) { finishUpProgress_(Percent(static_cast<unsigned char>(percent))); },
                    std::move(store));
            },
            [this] {
                beginStep("CHECKING VALIDITY", [this] {
                    // The wait before this step released the link. Opening it again sends a pod
                    // that has gone through stepFailed before its validity is judged.
                    if (!establishConnection(location_)) {
                        stepFailed();
                        return;
                    }
                    judgeValidity([this] { finishUpProgress_(Percent(100)); });
                });
            });
    });
}

// A worker at 50 gives 22.5, shown as 22, in the pod phase and 67.5, shown as 67, in the Tamber
// phase. The phases end at 45 and 90.
int bootloader_path_percent(bool tamberPhase, Percent workerPercent)
{
    return int(
        std::trunc(double(workerPercent.value()) * PHASE_SHARE / 100.0 + (tamberPhase ? PHASE_SHARE : 0)));
}

void RxaAndTamberUpdater::bootloaderProgress(Percent percent)
{
    report(bootloader_path_percent(bootloaderPathTamberPhase_, percent));
}

} // namespace fwup
