// The bootloader path: the pod answers from its bootloader when the installation finds it, so its files
// go first and the Tamber module follows once the pod runs its application.
#include "fwup/install/rxa_and_tamber_updater.h"

#include <QDebug>

#include <cmath>

namespace fwup {

namespace {

constexpr double PHASE_SHARE = 45;
constexpr int FINAL_PHASE_FIRST_PERCENT = 90;

} // namespace

bool RxaAndTamberUpdater::startUpdateBootloader(ISystemIdentity const& identity, QString const& location,
                                                ISystemUpdate const& update)
{
    if (!beginPath(identity, update))
        return false;
    location_ = location;
    bootloaderFilePutter_.start(std::shared_ptr<IComponentRelocator>(directRelocator_), files_, serialNumber_,
                                location_, pump_.forThisRun([this](QString const& found) {
                                    location_ = found;
                                    post(true);
                                }),
                                pump_.forThisRun([this](Percent percent) { bootloaderProgress(percent); }),
                                pump_.poster(false), true);
    waitForEvent([this] { logIn([this] { indicateUpgrade([this] { bootloaderTamberUpdate(); }, true); }); });
    return true;
}

void RxaAndTamberUpdater::bootloaderTamberUpdate()
{
    bootloaderPathTamberPhase_ = true;
    if (!updateTamber([this](Percent percent) { bootloaderProgress(percent); },
                      [this] { bootloaderResetToApplication(); }))
        onFailure_();
}

void RxaAndTamberUpdater::bootloaderResetToApplication()
{
    if (!establishConnection(location_)) {
        onFailure_();
        return;
    }
    resetToApplicationRequester_.start(pump_.poster(true), pump_.poster(false));
    waitForEvent(poll_, [this] { bootloaderRelocate(); });
}

void RxaAndTamberUpdater::bootloaderRelocate()
{
    directRelocator_->relocate(location_, serialNumber_,
                               pump_.forThisRun([this](cvsw::vorlat::ProductTypeId, QString const& found) {
                                   location_ = found;
                                   post(true);
                               }),
                               pump_.poster(false));
    waitForEvent([this] {
        logIn([this] {
            indicateUpgrade(
                [this] {
                    // The last tenth of the bar runs while the validity is examined; 100 comes with the
                    // verdict.
                    readValidity(
                        [this](Step store) {
                            pump_.pace(
                                FINAL_PHASE_FIRST_PERCENT, 99, timing_.finalStepMs,
                                [this](int percent) {
                                    finishUpProgress_(Percent(static_cast<unsigned char>(percent)));
                                },
                                std::move(store));
                        },
                        [this] {
                            if (!establishConnection(location_)) {
                                onFailure_();
                                return;
                            }
                            judgeValidity([this] { finishUpProgress_(Percent(100)); });
                        });
                },
                true);
        });
    });
}

int bootloader_path_percent(bool tamberPhase, Percent workerPercent)
{
    return int(
        std::trunc(double(workerPercent.value()) * PHASE_SHARE / 100.0 + (tamberPhase ? PHASE_SHARE : 0)));
}

void RxaAndTamberUpdater::bootloaderProgress(Percent percent)
{
    emit updateProgress(true, bootloader_path_percent(bootloaderPathTamberPhase_, percent));
}

} // namespace fwup
