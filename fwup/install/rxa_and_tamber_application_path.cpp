// The application path: the pod runs its application when the installation finds it.
#include "fwup/install/rxa_and_tamber_updater.h"

#include <QDebug>
#include <QFile>

#include <cmath>

namespace fwup {

namespace {

std::uint64_t file_size(QTemporaryFile const* file)
{
    return file ? static_cast<std::uint64_t>(QFile(file->fileName()).size()) : 0;
}

} // namespace

bool RxaAndTamberUpdater::startUpdateApplication(ISystemIdentity const& identity, QString const& location,
                                                 ISystemUpdate const& update)
{
    auto const* systemUpdate = beginPath(identity, update);
    if (!systemUpdate)
        return false;
    location_ = location;
    controlPodBytes_ = file_size(&systemUpdate->controlPodFirmware());
    auto const& tamber = systemUpdate->tamberUpdate();
    tamberBytes_ = file_size(tamber.cpuAppFirmware.get()) + file_size(tamber.cpuNetFirmware.get());
    emit updateProgress(false, 0);
    qDebug() << "INDICATE UPGRADE";
    indicateUpgrade([this] { applicationTamberUpdate(); }, true);
    return true;
}

void RxaAndTamberUpdater::applicationTamberUpdate()
{
    qDebug() << "PERFORMING TAMBER UPDATE";
    if (!updateTamber([this](Percent percent) { applicationProgress(percent); },
                      [this] { applicationStoreSettings(); }))
        onFailure_();
}

void RxaAndTamberUpdater::applicationStoreSettings()
{
    qDebug() << "STORING SETTINGS";
    if (!establishConnection(location_)) {
        onFailure_();
        return;
    }
    auto const versions = update_->versions();
    auto const target = versions.value(UpgradeableComponent(8), Version{});
    // Settings that must be stored and are not would be lost with the older software: no file is put then.
    migrateSettings(serialNumber_, target, pump_.forThisRun([this](bool) { post(true); }),
                    pump_.forThisRun([this] {
                        qCritical() << "The user settings were not stored: the control pod is not updated";
                        post(false);
                    }));
    waitForEvent([this] { applicationPutControlPodFiles(); });
}

void RxaAndTamberUpdater::applicationPutControlPodFiles()
{
    qDebug() << "PERFORMING CONTROL POD FILE TRANSFER";
    applicationPathControlPodPhase_ = true;
    bootloaderFilePutter_.start(std::shared_ptr<IComponentRelocator>(directRelocator_), files_, serialNumber_,
                                location_, pump_.forThisRun([this](QString const& found) {
                                    location_ = found;
                                    post(true);
                                }),
                                pump_.forThisRun([this](Percent percent) { applicationProgress(percent); }),
                                pump_.poster(false), true);
    waitForEvent([this] { applicationLogIn(); });
}

void RxaAndTamberUpdater::applicationLogIn()
{
    qDebug() << "LOGIN AFTER FILE PUT";
    logIn([this] {
        indicateUpgrade(
            [this] {
                qDebug() << "UPGRADEABLE COMPONENT VALIDITY GET";
                readValidity([](Step store) { store(); }, [this] { judgeValidity([] {}); });
            },
            true);
    });
}

int application_path_percent(std::uint64_t controlPodBytes, std::uint64_t tamberBytes, bool controlPodPhase,
                             Percent workerPercent)
{
    double const total = double(controlPodBytes) + double(tamberBytes);
    double const tamberShare = total > 0 ? double(tamberBytes) / total : 0;
    double const controlPodShare = total > 0 ? double(controlPodBytes) / total : 1;
    double const p = workerPercent.value();
    return int(std::trunc(controlPodPhase ? controlPodShare * p + tamberShare * 100 : tamberShare * p));
}

void RxaAndTamberUpdater::applicationProgress(Percent percent)
{
    emit updateProgress(true, application_path_percent(controlPodBytes_, tamberBytes_,
                                                       applicationPathControlPodPhase_, percent));
}

void RxaAndTamberUpdater::logIn(Step next)
{
    if (!establishConnection(location_)) {
        onFailure_();
        return;
    }
    loginAgent_.start(applicationProductType_, pump_.poster(true), pump_.poster(false));
    waitForEvent(poll_, std::move(next));
}

} // namespace fwup
