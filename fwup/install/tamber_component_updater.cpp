/*
 * Runs the update as a chain of steps, each of which starts an asynchronous worker and then calls
 * waitForEvent() with the step to follow. A worker's success ends in a true event on pump_ and its
 * failure in a false one; true leads to the next step, false to finish(). The order is the file
 * putter, the version, the operator login and the validity, and an unanswered reset can lead back
 * to the putter. Results pass between steps through location_, receivedVersion_ and validity_.
 * link_ is released between steps, so each check opens it again.
 */
#include "fwup/install/tamber_component_updater.h"

#include <QDebug>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace fwup {

namespace {

constexpr char WHERE[] = "The Tamber module's update";

// Where each phase of the putter lands on the whole bar.
constexpr double CPUAPP_SHARE = 50;
// The phases join without gaps: CPUAPP covers 0 to 50, CPUNET 50 to 75 and the finishing phase 75
// to 97. The last three percent belong to the version, login and validity checks, one each.
constexpr double CPUNET_SHARE = 25;
constexpr double CPUNET_BASE = 50;
constexpr double FINISHING_SHARE = 22;
constexpr double FINISHING_BASE = 75;

// Scales a phase's own percentage onto its part of the bar and drops the fraction: CPUNET at 50
// gives 50 * 25 / 100 + 50 = 62.5, reported as 62. The finishing phase at 100 gives 97, where
// readVersion() takes over.
Percent mapped(Percent phase, double share, double base)
{
    double const value = std::trunc(double(phase.value()) * share / 100.0 + base);
    return Percent(static_cast<unsigned char>(std::min(value, 100.0)));
}

} // namespace

// The login agent and both getters are built on link_'s control centre, so link_ has to stay
// declared ahead of them in the class. The file putter is not given that centre; it works on its
// own.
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
    // The run is claimed before any member is written, so a start refused as busy leaves the
    // callbacks and locations of the running update alone.
    if (!run_.begin([onFinished] { onFinished(false); }, "Attempt to start while busy"))
        return false;
    auto const refuse = [this, &onFinished](char const* text) {
        qWarning() << text;
        run_.end();
        tell(WHERE, onFinished, false);
        return false;
    };
    // Both images are required here: a missing firmware gives an empty path, whose size QFileInfo
    // reports as 0, and is refused just like an empty file. The putter itself would skip an empty
    // path, which only resetAgain() makes use of.
    auto const cpuApp = update.cpuAppFirmware ? update.cpuAppFirmware->fileName() : QString();
    auto const cpuNet = update.cpuNetFirmware ? update.cpuNetFirmware->fileName() : QString();
    if (QFileInfo(cpuApp).size() == 0)
        return refuse("CPUAPP file has size of 0");
    if (QFileInfo(cpuNet).size() == 0)
        return refuse("CPUNET file has size of 0");

    pump_.clear();
    onProgress_ = onProgress;
    onFinished_ = onFinished;
    systemSerial_ = identity.serialNumber;
    // Kept apart from location_, which later holds the place where the module was found after its
    // restart. resetAgain() needs the original one to start the putter a second time.
    startLocation_ = tunnelPrefix + location;
    resetRepeatsLeft_ = RESET_REPEATS;
    auto const target = update.version;
    filePutter_.start(
        relocator_, cpuApp, cpuNet, systemSerial_, startLocation_,
        pump_.forThisRun([this](QString const& found) {
            location_ = found;
            pump_.post(true);
        }),
        pump_.forThisRun([this](Percent p) { onProgress_(mapped(p, CPUAPP_SHARE, 0)); }),
        pump_.forThisRun([this](Percent p) { onProgress_(mapped(p, CPUNET_SHARE, CPUNET_BASE)); }),
        pump_.forThisRun([this](Percent p) { onProgress_(mapped(p, FINISHING_SHARE, FINISHING_BASE)); }),
        failing("its images were not put"));
    // No tick is needed, because the putter keeps its own connection processed and link_ is not
    // open during this step.
    waitForEvent({}, [this, target] { readVersion(target); });
    return true;
}

// Makes the onFailure handed to a worker: it carries the reason for the log and the false event
// that waitForEvent() turns into finish(false).
std::function<void()> TamberComponentUpdater::failing(char const* reason)
{
    return pump_.failer(run_, false, QString::fromLatin1(reason));
}

// Arms the pump for one step: tick keeps that step's connection going, and next runs once a true
// event arrives.
void TamberComponentUpdater::waitForEvent(Step tick, Step next)
{
    pump_.arm(
        std::move(tick),
        [this, next = std::move(next)](bool succeeded) {
            if (!succeeded) {
                finish(false);
                return;
            }
            // Both calls must precede next(), which as a rule opens link_ and arms the pump for
            // its own step; done afterwards, they would cut that new step off.
            pump_.disarm();
            link_.release();
            next();
        },
        [this] { finish(false); });
}

bool TamberComponentUpdater::establishConnection(QString const& location)
{
    return link_.open(location, run_);
}

void TamberComponentUpdater::readVersion(Version target)
{
    // waitForEvent() has disarmed the pump by now, so a connection that does not open ends the
    // update directly instead of through an event.
    if (!establishConnection(location_)) {
        finish(false);
        return;
    }
    versionGetter_.start(pump_.forThisRun([this](Version version) {
        paceThenSucceed(97, [this, version] { receivedVersion_ = version; });
    }),
                         failing("it did not tell its software version"));
    waitForEvent(poll_, [this, target] { checkVersionAndLogIn(target); });
}

// Asks for exactly the target version; a newer one counts as a failure just as an older one does.
// Only then does it go on to the login.
void TamberComponentUpdater::checkVersionAndLogIn(Version target)
{
    if (receivedVersion_ != target) {
        // Repeats only a reset that went unanswered; after an answered one a wrong version fails
        // at once. With CHUNK_ATTEMPTS at 3, RESET_REPEATS is 2, so one update makes at most three
        // reset requests.
        if (!filePutter_.resetWasAnswered() && resetRepeatsLeft_ > 0) {
            resetAgain(target);
            return;
        }
        qWarning() << "Firmware update failed. Wanted to update to" << to_string(target)
                   << "but device now has" << to_string(receivedVersion_);
        run_.noteFailure(
            QStringLiteral("it runs %1 instead of %2").arg(to_string(receivedVersion_), to_string(target)));
        finish(false);
        return;
    }
    if (!establishConnection(location_)) {
        finish(false);
        return;
    }
    // A login yields nothing to keep, hence the empty store step; the pause still moves the bar
    // from 98 to 99.
    loginAgent_.start(productType_, productModel_, pump_.forThisRun([this] { paceThenSucceed(98, [] {}); }),
                      failing("the operator login failed"));
    waitForEvent(poll_, [this] { readValidity(); });
}

// A reset request that timed out may never have arrived: a module still on its old software is asked once
// more, its images already in place, as a lost chunk is sent again. The bar holds still meanwhile.
void TamberComponentUpdater::resetAgain(Version target)
{
    --resetRepeatsLeft_;
    qWarning() << "The Tamber module still runs" << to_string(receivedVersion_)
               << "after a reset request it did not answer: asking again";
    // The bar has already reached 98 in readVersion(), and the putter's finishing phase would
    // throw it back to 75.
    auto const holdStill = [](Percent) {
    };
    // The empty paths make the putter skip both images, so this run only logs in, resets the
    // module, waits for the restart and finds it again.
    filePutter_.start(relocator_, QString(), QString(), systemSerial_, startLocation_,
                      pump_.forThisRun([this](QString const& found) {
                          location_ = found;
                          pump_.post(true);
                      }),
                      holdStill, holdStill, holdStill, failing("it was not restarted again"));
    waitForEvent({}, [this, target] { readVersion(target); });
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
                          failing("it did not tell the validity of its components"));
    waitForEvent(poll_, [this] { judgeValidity(); });
}

void TamberComponentUpdater::judgeValidity()
{
    // These warnings only explain the result in the log; components_valid() alone decides whether
    // the update succeeded.
    if (!validity_.complete)
        qWarning() << "The Tamber module did not finish checking its components";
    else if (validity_.validMask == 0)
        qWarning() << "The Tamber module named no components to check";
    if (!components_valid(validity_)) {
        qWarning() << "Firmware update failed. Component flags are invalid after update.";
        run_.noteFailure(QStringLiteral("its components are not valid after the update"));
        finish(false);
        return;
    }
    finish(true);
}

// Moves the bar by one percent over the pause, then stores the result and posts true. The store
// has to come before the post, since the next step reads the stored value: checkVersionAndLogIn()
// compares receivedVersion_, judgeValidity() looks at validity_.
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

// The common end of an update that got past the refusals in startUpdate(). The warning is written
// while the run with its noted reason is still open, and the run ends before the caller is told,
// because startUpdate() turns callers away while one is going on.
void TamberComponentUpdater::finish(bool updated)
{
    if (!updated)
        run_.warnFailure(WHERE);
    pump_.stop();
    link_.release();
    run_.end();
    tell(WHERE, onFinished_, updated);
}

} // namespace fwup
