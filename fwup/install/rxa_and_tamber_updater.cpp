/*
 * Finds the control pod of a pod-and-Tamber system, runs one of two step sequences depending on
 * how the pod answered, and closes the run with one status. A step usually opens the link, starts
 * a worker whose callbacks post true or false to pump_, and waits. True releases the link and goes
 * on; false normally leads to stepFailed, which may search for the pod once and repeat the step.
 * The steps share location_, identity_, files_, validity_ and written_, so beginPath must come
 * before code that reads the identity or the update.
 */
#include "fwup/install/rxa_and_tamber_updater.h"

#include "fwup/identification/hid_port_path.h"
#include "fwup/install/indirect_connection_component_relocator.h"
#include "fwup/install/installation_identity.h"

#include <QDebug>

#include <algorithm>

namespace fwup {

QString const RxaAndTamberUpdater::TUNNEL_PREFIX = QStringLiteral("TNLV3::1::OUT::0::");

// Several workers take link_.centre() here, and members are built in the order the class declares
// them, whatever the order of this list. link_ must therefore stay declared ahead of those
// workers.
RxaAndTamberUpdater::RxaAndTamberUpdater(cvsw::vorlat::ProductTypeId bootloaderProductType,
                                         cvsw::vorlat::ProductTypeId applicationProductType,
                                         FileListBuilder fileListBuilder,
                                         std::shared_ptr<DetectorIdentifier> identifier,
                                         SettingsRecordTable const& settingsTable,
                                         RxaAndTamberUpdateTiming timing)
    : swVerRangeToUserSettingsVer_(settingsTable)
    , bootloaderProductType_(bootloaderProductType)
    , applicationProductType_(applicationProductType)
    , timing_(timing)
    , pump_(timing.pumpIntervalMs, EventPump<bool>::Take::ONE_EVENT)
    , fileListBuilder_(std::move(fileListBuilder))
    , tamberUpdater_(TAMBER_PRODUCT_TYPE, TAMBER_PRODUCT_MODEL,
                     std::make_shared<IndirectConnectionComponentRelocator>(
                         timing.tamberRelocationAttempts, timing.tamberRelocationFirstTimeoutMs),
                     timing.tamber)
    , upgradeIndicator_(link_.centre(), timing.indication)
    , bootloaderFilePutter_(bootloaderProductType, applicationProductType, timing.chunkFirstTimeoutMs,
                            timing.filePut)
    , loginAgent_(*link_.centre(), timing.login)
    , resetToBootloaderRequester_(link_.centre())
    , resetToApplicationRequester_(link_.centre())
    , validityGetter_(link_.centre(), timing.validityPolls, timing.validityPollIntervalMs)
    , settingsStorer_(bootloaderProductType, applicationProductType, timing.settings)
    , directRelocator_(std::make_shared<DirectConnectionComponentRelocator>(timing.relocationRetries,
                                                                            timing.relocationIntervalMs))
    , identifier_(std::move(identifier))
{
}

RxaAndTamberUpdater::~RxaAndTamberUpdater()
{
    // The pump is disarmed and the link released while the members are still alive, so no armed
    // wait can run into a half-destroyed object.
    cleanUp();
    directRelocator_.reset();
}

// True means the run was accepted, not that it succeeded; the result comes with finished. Only
// pointers to the identity and the update are kept for dispatch, and update_ points at the same
// update, so the caller must keep both objects alive until the run ends.
bool RxaAndTamberUpdater::startUpdate(ISystemIdentity const& identity, QString const& location,
                                      ISystemUpdate const& update)
{
    if (!dynamic_cast<RxaAndTamberSystemIdentity const*>(&identity)) {
        qCritical() << "Unexpected identity";
        return false;
    }
    // The busy check stands before the resets below, so a second call cannot wipe the state of a
    // run in progress.
    if (!run_.begin([] {}, "Attempt to start while busy"))
        return false;
    // Nothing of an earlier run survives into this one.
    pump_.clear();
    files_.clear();
    validity_ = {};
    written_ = false;
    screenShown_ = false;
    cause_ = InstallationFailure::UNKNOWN;
    // report never goes below this value, so without the reset a new run would start with the bar
    // where the last one left it.
    highestPercent_ = 0;
    runIdentity_ = &identity;
    runUpdate_ = &update;
    serialNumber_ = identity.serialNumber();
    qInfo() << "Installation on the detector" << serialNumber_ << "begins: finding its control pod";
    // Only this very system may receive the images, on the port it is plugged into, however it enumerates
    // again.
    directRelocator_->expectSystem(identity, hid_port_path(location));
    // An empty body marks a step that cannot be repeated: if the first search fails, stepFailed
    // ends the run instead of searching again.
    step_ = "FINDING THE CONTROL POD";
    stepBody_ = {};
    directRelocator_->relocate(
        location, serialNumber_,
        pump_.forThisRun([this](cvsw::vorlat::ProductTypeId productType, QString const& found) {
            location_ = found;
            // Kept for dispatch, which picks the path from it once the event below has been taken.
            productType_ = productType;
            // Gone from the location it was identified at, it is held to the port it was found on.
            if (directRelocator_->expectedPort().isEmpty())
                directRelocator_->expectSystem(*runIdentity_, hid_port_path(found));
            post(true);
        }),
        failing(notFound("the control pod was not found")));
    waitForEvent([this] { dispatch(); });
    return true;
}

void RxaAndTamberUpdater::dispatch()
{
    bool started = false;
    // Only the bootloader's product type selects the bootloader path; whatever else the relocator
    // reports is handled as a running application.
    if (productType_ == bootloaderProductType_) {
        qDebug() << "IN BOOTLOADER, PERFORMING BOOTLOADER UPDATE";
        started = startUpdateBootloader(*runIdentity_, location_, *runUpdate_);
    } else {
        qDebug() << "IN APPLICATION, PERFORMING APPLICATION UPDATE";
        started = startUpdateApplication(*runIdentity_, location_, *runUpdate_);
    }
    // The run was accepted: a path that refuses still ends it with its one `finished`.
    if (!started)
        onFailure_();
}

bool RxaAndTamberUpdater::establishConnection(QString const& location)
{
    // The link lasts for one step: cleanUp releases it when a wait succeeds, so each step that
    // talks over it has to open it again and check the result.
    return link_.open(location, run_);
}

// Makes the body repeatable and runs it. The call uses the parameter, not stepBody_, because the
// body may itself begin another step and replace stepBody_ while it is still running.
void RxaAndTamberUpdater::beginStep(char const* name, Step body)
{
    qDebug() << name;
    step_ = name;
    stepBody_ = body;
    // Each named step gets its own single search for a lost pod.
    refound_ = false;
    body();
}

// Ends the run if this step has already had its search, cannot be repeated, or failed while the
// pod still answers. Otherwise it looks for the pod and runs the step's body once more. A login
// that fails because the pod has moved is thus tried again at the new location, while a login the
// pod refuses is not.
void RxaAndTamberUpdater::stepFailed()
{
    // A pod that still answers where it was last seen has given its answer, a refusal among them; one that
    // went (a reset, a new enumeration) may be back elsewhere.
    if (refound_ || !stepBody_ || podReachable()) {
        onFailure_();
        return;
    }
    // The repeat calls the body directly and not through beginStep, so this stays set and a second
    // failure of the same step ends the run.
    refound_ = true;
    cause_ = InstallationFailure::UNKNOWN;
    qWarning().noquote() << "The detector no longer answers at" << location_ << "at" << step_
                         << "- finding it again";
    cleanUp();
    // What the failed step queued or its workers tell late is no outcome of the search.
    pump_.clear();
    // Read before it is forgotten, so that a failed search can report both reasons, the step's own
    // and then the search's.
    auto const stepReason = run_.failureReason();
    run_.forgetFailure();
    auto const searchReason = notFound("the detector was not found again");
    // The search starts from the last known location and looks for the same serial number; the
    // system and port given to the relocator earlier still apply.
    directRelocator_->relocate(
        location_, serialNumber_, pump_.forThisRun([this](cvsw::vorlat::ProductTypeId, QString const& found) {
            location_ = found;
            post(true);
        }),
        failing(stepReason.isEmpty() ? searchReason
                                     : QStringLiteral("%1, and %2").arg(stepReason, searchReason)));
    // Found again, the step starts afresh: what it failed at before is no reason any more.
    waitForEvent(
        {},
        [this, body = stepBody_] {
            run_.forgetFailure();
            body();
        },
        onFailure_);
}

bool RxaAndTamberUpdater::podReachable() const
{
    // A probe with a connection of its own, dropped as soon as the comparison is done; link_ is
    // left as it is.
    return VorlatConnection::establishConnection(location_) != nullptr;
}

QString RxaAndTamberUpdater::notFound(char const* what) const
{
    // The text is built when the callback is prepared, so it names the port expected at that
    // moment, not one learned during the search.
    auto const& port = directRelocator_->expectedPort();
    if (port.isEmpty())
        return QString::fromLatin1(what);
    return QStringLiteral("%1 on its USB port \"%2\"").arg(QLatin1String(what), port);
}

std::function<void()> RxaAndTamberUpdater::failing(QString const& reason)
{
    return pump_.failer(run_, false, reason);
}

void RxaAndTamberUpdater::report(int percent)
{
    // Keeps the bar from running backwards when a step is repeated: at 60, a worker that starts
    // over and reports 10 still shows 60.
    highestPercent_ = std::max(highestPercent_, percent);
    emit updateProgress(true, highestPercent_);
}

void RxaAndTamberUpdater::waitForEvent(Step next)
{
    waitForEvent([] {}, std::move(next), onStepFailure_);
}

void RxaAndTamberUpdater::waitForEvent(Step tick, Step next)
{
    // Steps whose worker talks over link_ pass poll_ as the tick; those whose worker is given a
    // location use the form without one.
    waitForEvent(std::move(tick), std::move(next), onStepFailure_);
}

// The one place that arms the pump for a step. On false neither the pump nor the link is cleaned
// up here, so the fail handler has to do that or end the run.
void RxaAndTamberUpdater::waitForEvent(Step tick, Step next, Step fail)
{
    pump_.arm(
        std::move(tick),
        [this, next = std::move(next), fail = std::move(fail)](bool succeeded) {
            if (!succeeded) {
                fail();
                return;
            }
            // Must come before next, which usually opens the link and arms the pump for itself;
            // the other way round this would undo the new step's wait.
            cleanUp();
            next();
        },
        onFailure_);
}

void RxaAndTamberUpdater::cleanUp()
{
    // Events already queued stay in the pump; callers that must not see them clear it separately.
    pump_.disarm();
    link_.release();
}

// Takes the upgrade screen away before the run ends as a failure. With no screen shown, no run
// active or no connection to be had, it ends at once.
void RxaAndTamberUpdater::fail()
{
    if (!screenShown_ || !run_.isBusy()) {
        end(UpdaterStatus::FAILURE);
        return;
    }
    // Cleared first, so a further failure during the removal goes straight to end instead of
    // starting the removal again.
    screenShown_ = false;
    cleanUp();
    // An event left over from the failed step would be counted as one of the two outcomes awaited
    // below and end the run too early.
    pump_.clear();
    if (!establishConnection(location_)) {
        end(UpdaterStatus::FAILURE);
        return;
    }
    qDebug() << "The installation failed: taking the upgrade screen away";
    // Both workers run side by side, and both success and failure post true, because the run has
    // failed already and only their completion matters.
    upgradeIndicator_.start(false, pump_.poster(true), pump_.poster(true));
    loginAgent_.startLogout(pump_.poster(true), pump_.poster(true));
    pump_.arm(
        poll_,
        [this, outcomes = std::make_shared<int>(2)](bool) {
            // Two outcomes are expected, one from the screen and one from the logout: the first
            // brings the count to 1, the second to 0 and ends the run.
            if (--*outcomes == 0)
                end(UpdaterStatus::FAILURE);
        },
        [this] { end(UpdaterStatus::FAILURE); });
}

void RxaAndTamberUpdater::end(UpdaterStatus status)
{
    pump_.stop();
    link_.release();
    // A TRY AGAIN right after finds the relocator idle, whatever this run left it doing.
    if (run_.isBusy())
        directRelocator_->cancel();
    // Both phase flags go back to the first transfer, since startUpdate does not reset them and
    // the next run would otherwise begin in the wrong part of the bar.
    bootloaderPathTamberPhase_ = false;
    applicationPathControlPodPhase_ = false;
    update_ = nullptr;
    runUpdate_ = nullptr;
    runIdentity_ = nullptr;
    stepBody_ = {};
    // Both are copied before the run is closed. A listener may start a new run from one of the
    // signals below, and that would reset cause_.
    auto const reason = run_.failureReason();
    auto const cause = cause_;
    // Without an active run nothing is emitted, so a repeated end cannot send a second finished.
    if (!run_.end())
        return;
    if (status == UpdaterStatus::FAILURE)
        qWarning().noquote() << QStringLiteral("The installation on the detector %1 failed at %2%3")
                                    .arg(serialNumber_, QLatin1String(step_),
                                         reason.isEmpty() ? QString() : QStringLiteral(": %1").arg(reason));
    qInfo() << "Installation on the detector" << serialNumber_ << "ended:" << to_cstr(status);
    // The order matters to listeners: the bar closes, then a known cause is told, and finished
    // comes last.
    emit updateProgress(false, 100);
    if (status == UpdaterStatus::FAILURE && cause != InstallationFailure::UNKNOWN)
        emit failedBecause(cause);
    emit finished(status);
}

void RxaAndTamberUpdater::indicateUpgrade(Step next, bool on)
{
    if (!establishConnection(location_)) {
        stepFailed();
        return;
    }
    // Set before the detector answers, so that a failure while the request is pending still
    // removes a screen that may have appeared. When switching off, it keeps fail from removing the
    // screen a second time.
    screenShown_ = on;
    upgradeIndicator_.start(
        on, pump_.poster(true), pump_.forThisRun([this](FirmwareUpgradeIndicator::Failure failure) {
            // Trouble in showing the screen does not stop an installation. Only an outright
            // refusal does, and only while written_ is false.
            if (failure != FirmwareUpgradeIndicator::Failure::UPGRADE_NOT_ALLOWED) {
                qWarning() << "could not indicate upgrade, continuing anyway";
                post(true);
            } else if (written_) {
                // Stopping now would leave a detector half updated; its check decides.
                qWarning() << "The detector refuses the upgrade screen although its firmware is being "
                              "installed: continuing";
                post(true);
            } else {
                // A detector that refuses (a low battery, say) is never flashed, nor shown the screen.
                screenShown_ = false;
                qCritical() << "The detector does not allow its firmware to be upgraded now";
                run_.noteFailure(
                    QStringLiteral("the detector does not allow its firmware to be upgraded now"));
                cause_ = InstallationFailure::UPGRADE_REFUSED;
                post(false);
            }
        }));
    if (!on)
        loginAgent_.startLogout(pump_.poster(true), failing(QStringLiteral("the operator logout failed")));
    waitForEvent(poll_, std::move(next));
}

void RxaAndTamberUpdater::migrateSettings(QString const& systemSerial, Version target,
                                          std::function<void(bool)> onDone, std::function<void()> onFailure)
{
    auto const installed = installedPodVersion();
    // An unknown version is told as a failure, so the caller stops as it does when the store
    // itself fails.
    if (!installed) {
        tell("settings migration", onFailure);
        return;
    }
    settingsStorer_.start(swVerRangeToUserSettingsVer_, *installed, target, systemSerial, location_,
                          std::shared_ptr<IComponentRelocator>(directRelocator_), onDone, onFailure);
}

std::optional<Version> RxaAndTamberUpdater::installedPodVersion()
{
    // identity_ is null until beginPath has run. The conditional yields a temporary optional,
    // which the reference keeps alive until the return.
    auto const& installed = identity_ ? identity_->rxaIdentity().softwareVersion : std::nullopt;
    if (!installed) {
        qWarning() << "The control pod's installed software version is not known: whether its settings "
                      "must be stored cannot be told";
        run_.noteFailure(QStringLiteral("the control pod's installed software version is not known"));
    }
    return installed;
}

Version RxaAndTamberUpdater::targetPodVersion() const
{
    // Needs update_, which beginPath sets and end clears. An update that names no pod software
    // gives a default Version.
    return update_->versions().value(UpgradeableComponent::CONTROL_POD_SOFTWARE, Version{});
}

// Checks both concrete types, copies the identity and lists the files. update_ is set last, so it
// does not point at an update whose files could not be listed.
RxaAndTamberSystemUpdate const* RxaAndTamberUpdater::beginPath(ISystemIdentity const& identity,
                                                               ISystemUpdate const& update)
{
    auto const* rxaAndTamber = dynamic_cast<RxaAndTamberSystemIdentity const*>(&identity);
    if (!rxaAndTamber) {
        qCritical() << "Unexpected identity";
        return nullptr;
    }
    // A copy, because updateTamber may replace it with a fuller identity during the run.
    identity_ = std::make_unique<RxaAndTamberSystemIdentity>(*rxaAndTamber);
    auto const* rxaAndTamberUpdate = dynamic_cast<RxaAndTamberSystemUpdate const*>(&update);
    if (!rxaAndTamberUpdate) {
        qCritical() << "Unexpected system update";
        run_.noteFailure(QStringLiteral("the update is not one for this detector"));
        return nullptr;
    }
    if (!fileListBuilder_(files_, update)) {
        run_.noteFailure(QStringLiteral("the update's files could not be listed"));
        return nullptr;
    }
    update_ = rxaAndTamberUpdate;
    return rxaAndTamberUpdate;
}

// Returns false only when the module cannot be identified, and then no wait is armed, so the
// caller must raise the failure. After true, the outcome arrives through the pump.
bool RxaAndTamberUpdater::updateTamber(std::function<void(Percent)> const& onProgress, Step next)
{
    if (!module_reported(*identity_)) {
        // Identified without its wireless module: ask the system again, in full.
        auto found = identifier_->identifyDetector(location_);
        auto const* again = dynamic_cast<RxaAndTamberSystemIdentity const*>(found.get());
        if (!again || !module_reported(*again)) {
            qWarning() << "The Tamber module of the detector could not be identified";
            run_.noteFailure(QStringLiteral("the Tamber module could not be identified"));
            return false;
        }
        // again points into found, which is gone at the end of this block, so the identity is
        // copied.
        identity_ = std::make_unique<RxaAndTamberSystemIdentity>(*again);
        // From now on the module's own fields tell this system from another with the pod's serial.
        directRelocator_->expectSystem(*identity_, directRelocator_->expectedPort());
    }
    // Set after the identification but before the worker starts: a module that was not identified
    // has not been written, while a worker that has begun may have written part of it.
    written_ = true;
    // The dereference relies on the module having been reported, either at the start or by the
    // second identification.
    tamberUpdater_.startUpdate(*identity_->tamberIdentity(), location_, update_->tamberUpdate(),
                               pump_.forThisRun(onProgress), pump_.forThisRun([this](bool updated) {
                                   if (!updated)
                                       run_.noteFailure(QStringLiteral("the Tamber module was not updated"));
                                   post(updated);
                               }),
                               TUNNEL_PREFIX);
    waitForEvent(std::move(next));
    return true;
}

void RxaAndTamberUpdater::putControlPodFiles(std::function<void(Percent)> const& onProgress, Step next)
{
    written_ = true;
    bootloaderFilePutter_.start(
        std::shared_ptr<IComponentRelocator>(directRelocator_), files_, serialNumber_, location_,
        pump_.forThisRun([this](QString const& found) {
            // The pod may answer elsewhere after the transfer, and the login that follows opens
            // its link at location_.
            location_ = found;
            post(true);
        }),
        pump_.forThisRun(onProgress),
        pump_.forThisRun([this, failed = failing(QStringLiteral("the control pod's files were not put"))] {
            // The putter's resets move the pod: where it saw the pod last tells whether it answered or went.
            location_ = bootloaderFilePutter_.lastSeenLocation();
            failed();
        }),
        true);
    waitForEvent(std::move(next));
}

// Login and screen are separate steps, so a pod lost while showing the screen repeats only the
// screen request. The names are captured as bare pointers and must outlive the step; string
// literals do.
void RxaAndTamberUpdater::logInThenShowScreen(char const* login, char const* screen, Step next)
{
    beginStep(login, [this, screen, next] {
        logIn([this, screen, next] { beginStep(screen, [this, next] { indicateUpgrade(next, true); }); });
    });
}

void RxaAndTamberUpdater::logIn(Step next)
{
    if (!establishConnection(location_)) {
        stepFailed();
        return;
    }
    // The application's product type is used on both paths, since the login comes after the files
    // are put.
    loginAgent_.start(applicationProductType_, pump_.poster(true),
                      failing(QStringLiteral("the operator login failed")));
    waitForEvent(poll_, std::move(next));
}

// The result is not stored directly. beforeVerdict receives a step that stores it and posts the
// event, and it must see that this step runs, or the wait for the verdict gets no success event.
void RxaAndTamberUpdater::readValidity(std::function<void(Step)> const& beforeVerdict, Step verdict)
{
    if (!establishConnection(location_)) {
        stepFailed();
        return;
    }
    validityGetter_.start(
        pump_.forThisRun([this, beforeVerdict](bool complete, unsigned int flags, unsigned int mask) {
            beforeVerdict([this, complete, flags, mask] {
                // Stored immediately before the event, so the verdict reads the values that belong
                // to it.
                validity_ = {complete, flags, mask};
                post(true);
            });
        }),
        failing(QStringLiteral("the validity of the components could not be read")));
    waitForEvent(poll_, std::move(verdict));
}

// Has three outcomes: a check that is incomplete or names no component fails with the pod left as
// it is, invalid components send the pod to its bootloader and fail, and valid ones end in success
// once the screen has been dealt with.
void RxaAndTamberUpdater::judgeValidity(Step beforeRemoval)
{
    if (!validity_.complete || validity_.validMask == 0) {
        // An incomplete check takes precedence over an empty mask when the reason is chosen.
        auto const reason = validity_.complete
                                ? QStringLiteral("the control pod named no components to check")
                                : QStringLiteral("the control pod did not finish checking its components");
        qWarning().noquote() << "The installation cannot be confirmed:" << reason;
        run_.noteFailure(reason);
        cause_ = InstallationFailure::CHECK_NOT_CONFIRMED;
        // Nothing is known to be wrong, so the detector is left running, without the upgrade screen.
        onFailure_();
        return;
    }
    if (!components_valid(validity_)) {
        qWarning() << "The detector reports invalid components after the update (flags"
                   << validity_.validFlags << "mask" << validity_.validMask
                   << "): its control pod goes back to its bootloader";
        // Noted before the connection is tried, so the reason is already there if the pod cannot
        // be reached.
        run_.noteFailure(QStringLiteral("the detector reports invalid components after the update"));
        if (!establishConnection(location_)) {
            stepFailed();
            return;
        }
        // The bootloader shows no screen.
        screenShown_ = false;
        resetToBootloaderRequester_.start(pump_.poster(true), pump_.poster(false));
        // Both results lead to onFailure_: the verdict stands whether or not the pod accepts the
        // reset, and neither starts a new search.
        waitForEvent(poll_, onFailure_, onFailure_);
        return;
    }
    // Runs only for a valid verdict, so the bar reaches 100 before the screen is removed.
    beforeRemoval();
    if (!establishConnection(location_)) {
        qWarning() << "could not establish connection to remove indicate upgrade screen";
        // The components have already been found valid, so a screen that cannot be removed does
        // not turn the installation into a failure.
        end(UpdaterStatus::SUCCESS);
        return;
    }
    indicateUpgrade([this] { end(UpdaterStatus::SUCCESS); }, false);
}

} // namespace fwup
