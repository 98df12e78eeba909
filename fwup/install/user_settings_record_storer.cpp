/*
 * Decides from a table of record layouts whether a version change calls for storing the user
 * settings first, and if so holds the conversation with the control pod. start() stores and
 * check() only asks; both go through begin(), which reads the product type, and perform(), which
 * handles one event at a time. A pod in its bootloader is reset and found again before the login,
 * but only when storing. The outcomes release everything through cleanUp() and then tell the
 * caller.
 */
#include "fwup/install/user_settings_record_storer.h"

#include <QDebug>

namespace fwup {

namespace {

constexpr char WHERE[] = "The store of the user settings";

// The first range that contains the version wins, so the order of the table matters where ranges
// overlap. A version in no range gets 0.
int record_version(SettingsRecordTable const& table, Version const& version)
{
    for (auto const& [range, record] : table)
        if (range.contains(version))
            return record;
    return 0;
}

} // namespace

// The login agent, coordinator, getter and reset requester share the control centre of link_, so
// the one link_.process() in the pump's tick serves them all.
UserSettingsRecordStorer::UserSettingsRecordStorer(cvsw::vorlat::ProductTypeId bootloaderProductType,
                                                   cvsw::vorlat::ProductTypeId applicationProductType,
                                                   Timing timing)
    : bootloaderProductType_(bootloaderProductType)
    , applicationProductType_(applicationProductType)
    , loginAgent_(*link_.centre(), timing.login)
    , coordinator_(link_.centre(), timing.store)
    , productTypeGetter_(link_.centre(), PRODUCT_TYPE_ATTEMPTS, PRODUCT_TYPE_FIRST_TIMEOUT_MS,
                         PRODUCT_TYPE_RESEND_TIMEOUT_MS)
    , resetToApplicationRequester_(link_.centre())
{
}

// Ends a run that is still going on without telling its caller, as cleanUp() calls neither
// callback.
UserSettingsRecordStorer::~UserSettingsRecordStorer()
{
    cleanUp();
}

// True only when the change leads to a lower record: from record 3 to record 2 needs a store, from
// 2 to 3 or from 2 to 2 does not. A target outside the table counts as 0, so leaving record 1 for
// it needs one too.
bool UserSettingsRecordStorer::needToStore(SettingsRecordTable const& table, Version const& fromVersion,
                                           Version const& toVersion)
{
    return record_version(table, fromVersion) > record_version(table, toVersion);
}

// onDone(false) means that no store was needed, onDone(true) that the record was stored. A
// detector that cannot store one leads to onFailure, so the caller does not take it for the first
// case.
void UserSettingsRecordStorer::start(SettingsRecordTable const& table, Version const& fromVersion,
                                     Version const& toVersion, QString const& systemSerial,
                                     QString const& location,
                                     std::shared_ptr<IComponentRelocator>&& relocator,
                                     std::function<void(bool)> const& onDone,
                                     std::function<void()> const& onFailure)
{
    require_callbacks(HANDLER_FUNCTOR_CAN_NOT_BE_NULL, onDone, onFailure);
    // Answered before run_ is claimed, so a change that needs no store gets its answer even while
    // another run goes on.
    if (!needToStore(table, fromVersion, toVersion)) {
        qDebug() << "No need to store settings going from " << to_string(fromVersion) << "to"
                 << to_string(toVersion);
        tell(WHERE, onDone, false);
        return;
    }
    qInfo() << "The user settings are stored for" << to_string(toVersion) << "before it is installed";
    if (!run_.begin(onFailure))
        return;
    // Taken over only once the run is claimed; a refused start must not replace the relocator the
    // current run may still need.
    relocator_ = std::move(relocator);
    begin({toVersion, systemSerial, location, onDone, onFailure, false});
}

// Here onDone tells whether the installation may go ahead: true when no store is needed or the
// detector can do it, false when it cannot. Nothing is stored.
void UserSettingsRecordStorer::check(SettingsRecordTable const& table, Version const& fromVersion,
                                     Version const& toVersion, QString const& location,
                                     std::function<void(bool)> const& onDone,
                                     std::function<void()> const& onFailure)
{
    require_callbacks(HANDLER_FUNCTOR_CAN_NOT_BE_NULL, onDone, onFailure);
    if (!needToStore(table, fromVersion, toVersion)) {
        tell(WHERE, onDone, true);
        return;
    }
    qInfo() << "Going from" << to_string(fromVersion) << "to" << to_string(toVersion)
            << "the user settings must be stored: asking whether the detector can";
    if (!run_.begin(onFailure))
        return;
    // No serial number and no relocator are needed, because a checking run does not reset the pod
    // and so never reaches RELOCATE.
    begin({toVersion, QString(), location, onDone, onFailure, true});
}

void UserSettingsRecordStorer::begin(Run const& run)
{
    pump_.clear();
    auto const fail = [this, onFailure = run.onFailure] {
        failWith(onFailure);
    };
    // Armed before the connection is opened; fail therefore serves both the pump and an open that
    // does not succeed, and cleanUp() stops the pump again.
    pump_.arm([this] { link_.process(); }, [this, run](int action) { perform(action, run); }, fail);
    if (!establishConnection(run.location)) {
        fail();
        return;
    }
    productTypeGetter_.start(
        pump_.forThisRun([this, checking = run.checking](cvsw::vorlat::ProductTypeId const& productType) {
            // Has to be tested before the plain bootloader case below, which would match as well
            // and reset the pod for a mere question.
            if (productType == bootloaderProductType_ && checking) {
                run_.noteFailure(QStringLiteral("the control pod runs its bootloader, which cannot tell"));
                pump_.post(FAIL);
            } else if (productType == bootloaderProductType_) {
                pump_.post(RESET_TO_APPLICATION);
            } else if (productType == applicationProductType_) {
                pump_.post(LOG_IN);
            } else {
                qDebug() << "Invalid product type reported" << cvsw::vorlat::to_cstr(productType);
                run_.noteFailure(QStringLiteral("the control pod reported the product type %1")
                                     .arg(cvsw::vorlat::to_cstr(productType)));
                pump_.post(FAIL);
            }
        }),
        failing(QStringLiteral("the control pod did not tell its product type")));
}

// Gives a worker an onFailure that ends in the FAIL event with this reason, so that the clean-up
// happens in perform() and not inside the worker's callback.
std::function<void()> UserSettingsRecordStorer::failing(QString const& reason)
{
    return pump_.failer(run_, FAIL, reason);
}

bool UserSettingsRecordStorer::establishConnection(QString const& location)
{
    location_ = location;
    return link_.open(location, run_);
}

void UserSettingsRecordStorer::perform(int action, Run const& run)
{
    switch (action) {
    case RELOCATE:
        // The connection belongs to the pod before its reset; a new one is opened at the location
        // the relocator reports, which may differ from run.location.
        link_.release();
        relocator_->relocate(
            run.location, run.systemSerial,
            pump_.forThisRun([this](cvsw::vorlat::ProductTypeId productType, QString const& location) {
                // A pod still in its bootloader after the reset cannot store anything, so this
                // ends as not stored. Any other product type goes on to the login if the
                // connection opens.
                if (productType == bootloaderProductType_)
                    pump_.post(FINISH_NOT_STORED);
                else
                    pump_.post(establishConnection(location) ? LOG_IN : FAIL);
            }),
            failing(QStringLiteral("the control pod was not found again after its reset")));
        break;
    case STORE_RECORD: {
        // Both coordinator calls answer with the same kind of boolean. In a checking run
        // FINISH_STORED therefore means only that the detector said it can store the record.
        auto const done = pump_.forThisRun(
            [this](bool const& stored) { pump_.post(stored ? FINISH_STORED : FINISH_NOT_STORED); });
        auto const failed = failing(run.checking ? QStringLiteral("the detector did not answer the question")
                                                 : QStringLiteral("the store failed or did not finish"));
        if (run.checking)
            coordinator_.askSupport(done, failed, run.toVersion);
        else
            coordinator_.start(done, failed, run.toVersion);
        break;
    }
    case LOG_IN:
        loginAgent_.start(applicationProductType_, pump_.poster(STORE_RECORD),
                          failing(QStringLiteral("the operator login failed")));
        break;
    case RESET_TO_APPLICATION:
        resetToApplicationRequester_.start(pump_.poster(RELOCATE),
                                           failing(QStringLiteral("the control pod refused the reset")));
        break;
    case FINISH_NOT_STORED:
        // The older software would start without the user's settings.
        cleanUp();
        // The same answer reaches the caller in two ways: check() reports it as onDone(false),
        // while start() has to use onFailure because its onDone(false) already stands for no store
        // needed.
        if (run.checking) {
            qWarning() << "The detector cannot store its user settings for" << to_string(run.toVersion)
                       << "- the installation is not begun";
            tell(WHERE, run.onDone, false);
        } else {
            qWarning() << "The user settings could not be stored for" << to_string(run.toVersion)
                       << "- the installation must not go on";
            tell(WHERE, run.onFailure);
        }
        break;
    case FAIL:
        failWith(run.onFailure);
        break;
    case FINISH_STORED:
        cleanUp();
        tell(WHERE, run.onDone, true);
        break;
    default:
        break;
    }
}

// Warns before cleanUp(), which ends the run that the noted reason belongs to, and tells the
// caller last.
void UserSettingsRecordStorer::failWith(std::function<void()> const& onFailure)
{
    run_.warnFailure(WHERE);
    cleanUp();
    tell(WHERE, onFailure);
}

// Shared by the outcomes and the destructor, so it also runs when no run is going on. The pump
// stops first, before the link it processes is released, and dropping relocator_ gives up this
// object's share in it.
void UserSettingsRecordStorer::cleanUp()
{
    pump_.stop();
    link_.release();
    relocator_.reset();
    run_.end();
}

} // namespace fwup
