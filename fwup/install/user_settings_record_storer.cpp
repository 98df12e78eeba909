#include "fwup/install/user_settings_record_storer.h"

#include <QDebug>

namespace fwup {

namespace {

constexpr char WHERE[] = "settings migration";

int record_version(SettingsRecordTable const& table, Version const& version)
{
    for (auto const& [range, record] : table)
        if (range.contains(version))
            return record;
    return 0;
}

} // namespace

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

UserSettingsRecordStorer::~UserSettingsRecordStorer()
{
    cleanUp();
}

bool UserSettingsRecordStorer::needToStore(SettingsRecordTable const& table, Version const& fromVersion,
                                           Version const& toVersion)
{
    return record_version(table, fromVersion) > record_version(table, toVersion);
}

void UserSettingsRecordStorer::start(SettingsRecordTable const& table, Version const& fromVersion,
                                     Version const& toVersion, QString const& systemSerial,
                                     QString const& location,
                                     std::shared_ptr<IComponentRelocator>&& relocator,
                                     std::function<void(bool)> const& onDone,
                                     std::function<void()> const& onFailure)
{
    require_callbacks(HANDLER_FUNCTOR_CAN_NOT_BE_NULL, onDone, onFailure);
    if (!needToStore(table, fromVersion, toVersion)) {
        qDebug() << "No need to store settings going from " << to_string(fromVersion) << "to"
                 << to_string(toVersion);
        tell(WHERE, onDone, false);
        return;
    }
    qInfo() << "The user settings are stored for" << to_string(toVersion) << "before it is installed";
    if (!run_.begin(onFailure))
        return;
    pump_.clear();
    relocator_ = std::move(relocator);
    Run const run{toVersion, systemSerial, location, onDone, onFailure};
    auto const fail = [this, onFailure] {
        cleanUp();
        tell(WHERE, onFailure);
    };
    pump_.arm([this] { link_.process(); }, [this, run](int action) { perform(action, run); }, fail);
    if (!establishConnection(location)) {
        fail();
        return;
    }
    productTypeGetter_.start(pump_.forThisRun([this](cvsw::vorlat::ProductTypeId const& productType) {
        if (productType == bootloaderProductType_) {
            pump_.post(RESET_TO_APPLICATION);
        } else if (productType == applicationProductType_) {
            pump_.post(LOG_IN);
        } else {
            qDebug() << "Invalid product type reported" << cvsw::vorlat::to_cstr(productType);
            pump_.post(FAIL);
        }
    }),
                             pump_.poster(FAIL));
}

bool UserSettingsRecordStorer::establishConnection(QString const& location)
{
    location_ = location;
    if (link_.open(location))
        return true;
    qDebug() << "Failed to establish connection to" << location;
    return false;
}

void UserSettingsRecordStorer::perform(int action, Run const& run)
{
    switch (action) {
    case RELOCATE:
        link_.release();
        relocator_->relocate(
            run.location, run.systemSerial,
            pump_.forThisRun([this](cvsw::vorlat::ProductTypeId productType, QString const& location) {
                if (productType == bootloaderProductType_)
                    pump_.post(FINISH_NOT_STORED);
                else
                    pump_.post(establishConnection(location) ? LOG_IN : FAIL);
            }),
            pump_.poster(FAIL));
        break;
    case STORE_RECORD:
        coordinator_.start(pump_.forThisRun([this](bool const& stored) {
            pump_.post(stored ? FINISH_STORED : FINISH_NOT_STORED);
        }),
                           pump_.poster(FAIL), run.toVersion);
        break;
    case LOG_IN:
        loginAgent_.start(applicationProductType_, pump_.poster(STORE_RECORD), pump_.poster(FAIL));
        break;
    case RESET_TO_APPLICATION:
        resetToApplicationRequester_.start(pump_.poster(RELOCATE), pump_.poster(FAIL));
        break;
    case FINISH_NOT_STORED:
        // The older software would start without the user's settings.
        qWarning() << "The user settings could not be stored for" << to_string(run.toVersion)
                   << "- the installation must not go on";
        [[fallthrough]];
    case FAIL:
        cleanUp();
        tell(WHERE, run.onFailure);
        break;
    case FINISH_STORED:
        cleanUp();
        tell(WHERE, run.onDone, true);
        break;
    default:
        break;
    }
}

void UserSettingsRecordStorer::cleanUp()
{
    pump_.stop();
    link_.release();
    relocator_.reset();
    run_.end();
}

} // namespace fwup
