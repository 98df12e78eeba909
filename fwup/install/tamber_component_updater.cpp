#include "fwup/install/tamber_component_updater.h"

#include <QDebug>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace fwup {

namespace {

constexpr char WHERE[] = "Tamber update";

// Where each phase of the putter lands on the whole bar.
constexpr double CPUAPP_SHARE = 50;
constexpr double CPUNET_SHARE = 25;
constexpr double CPUNET_BASE = 50;
constexpr double FINISHING_SHARE = 22;
constexpr double FINISHING_BASE = 75;

Percent mapped(Percent phase, double share, double base)
{
    double const value = std::trunc(double(phase.value()) * share / 100.0 + base);
    return Percent(static_cast<unsigned char>(std::min(value, 100.0)));
}

} // namespace

TamberComponentUpdater::TamberComponentUpdater(cvsw::vorlat::ProductTypeId productType,
                                               unsigned char productModel,
                                               std::shared_ptr<IComponentRelocator> relocator,
                                               TamberUpdateTiming timing)
    : productType_(productType)
    , productModel_(productModel)
    , timing_(timing)
    , relocator_(std::move(relocator))
    , loginAgent_(*link_.centre(), timing.filePut.login)
    , versionGetter_(link_.centre(), VERSION_ATTEMPTS, VERSION_TIMEOUT_MS, VERSION_TIMEOUT_MS)
    , validityGetter_(link_.centre(), timing.validityPolls, timing.validityPollIntervalMs)
    , filePutter_(productType, productModel, timing.filePut)
{
}

bool TamberComponentUpdater::startUpdate(TamberComponentIdentity const& identity, QString const& location,
                                         TamberComponentUpdate const& update,
                                         std::function<void(Percent)> const& onProgress,
                                         std::function<void(bool)> const& onFinished,
                                         QString const& tunnelPrefix)
{
    require_callbacks("Handler functors can not be null", onProgress, onFinished);
    if (!run_.begin([onFinished] { onFinished(false); }, "Attempt to start while busy"))
        return false;
    auto const refuse = [this, &onFinished](char const* text) {
        qWarning() << text;
        run_.end();
        tell(WHERE, onFinished, false);
        return false;
    };
    auto const cpuApp = update.cpuAppFirmware ? update.cpuAppFirmware->fileName() : QString();
    auto const cpuNet = update.cpuNetFirmware ? update.cpuNetFirmware->fileName() : QString();
    if (QFileInfo(cpuApp).size() == 0)
        return refuse("CPUAPP file has size of 0");
    if (QFileInfo(cpuNet).size() == 0)
        return refuse("CPUNET file has size of 0");

    pump_.clear();
    onProgress_ = onProgress;
    onFinished_ = onFinished;
    auto const target = update.version;
    filePutter_.start(
        relocator_, cpuApp, cpuNet, identity.serialNumber, tunnelPrefix + location,
        pump_.forThisRun([this](QString const& found) {
            location_ = found;
            pump_.post(true);
        }),
        pump_.forThisRun([this](Percent p) { onProgress_(mapped(p, CPUAPP_SHARE, 0)); }),
        pump_.forThisRun([this](Percent p) { onProgress_(mapped(p, CPUNET_SHARE, CPUNET_BASE)); }),
        pump_.forThisRun([this](Percent p) { onProgress_(mapped(p, FINISHING_SHARE, FINISHING_BASE)); }),
        pump_.poster(false));
    waitForEvent({}, [this, target] { readVersion(target); });
    return true;
}

void TamberComponentUpdater::waitForEvent(Step tick, Step next)
{
    pump_.arm(
        std::move(tick),
        [this, next = std::move(next)](bool succeeded) {
            if (!succeeded) {
                finish(false);
                return;
            }
            pump_.disarm();
            link_.release();
            next();
        },
        [this] { finish(false); });
}

bool TamberComponentUpdater::establishConnection(QString const& location)
{
    return link_.open(location);
}

void TamberComponentUpdater::readVersion(Version target)
{
    if (!establishConnection(location_)) {
        finish(false);
        return;
    }
    versionGetter_.start(pump_.forThisRun([this](Version version) {
        paceThenSucceed(97, [this, version] { receivedVersion_ = version; });
    }),
                         pump_.poster(false));
    waitForEvent(poll_, [this, target] { checkVersionAndLogIn(target); });
}

void TamberComponentUpdater::checkVersionAndLogIn(Version target)
{
    if (receivedVersion_ != target) {
        qWarning() << "Firmware update failed. Wanted to update to" << to_string(target)
                   << "but device now has" << to_string(receivedVersion_);
        finish(false);
        return;
    }
    if (!establishConnection(location_)) {
        finish(false);
        return;
    }
    loginAgent_.start(productType_, productModel_, pump_.forThisRun([this] { paceThenSucceed(98, [] {}); }),
                      pump_.poster(false));
    waitForEvent(poll_, [this] { readValidity(); });
}

void TamberComponentUpdater::readValidity()
{
    if (!establishConnection(location_)) {
        finish(false);
        return;
    }
    validityGetter_.start(pump_.forThisRun([this](bool complete, unsigned int flags, unsigned int mask) {
        paceThenSucceed(99, [this, complete, flags, mask] { validity_ = {complete, flags, mask}; });
    }),
                          pump_.poster(false));
    waitForEvent(poll_, [this] { judgeValidity(); });
}

void TamberComponentUpdater::judgeValidity()
{
    if (!validity_.complete)
        qWarning() << "The Tamber module did not finish checking its components";
    else if (validity_.validMask == 0)
        qWarning() << "The Tamber module named no components to check";
    if (!components_valid(validity_)) {
        qWarning() << "Firmware update failed. Component flags are invalid after update.";
        finish(false);
        return;
    }
    finish(true);
}

void TamberComponentUpdater::paceThenSucceed(int from, Step store)
{
    pump_.pace(
        from, from + 1, timing_.stepWaitMs, [this](int percent) { report(percent); },
        [this, store = std::move(store)] {
            store();
            pump_.post(true);
        });
}

void TamberComponentUpdater::report(int percent)
{
    onProgress_(Percent(static_cast<unsigned char>(percent)));
}

void TamberComponentUpdater::finish(bool updated)
{
    pump_.stop();
    link_.release();
    run_.end();
    tell(WHERE, onFinished_, updated);
}

} // namespace fwup
