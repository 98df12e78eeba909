/*
 * Reads a unit's identifying values one after another, each reply storing its value and starting
 * the next read. One chain covers a unit that runs its application, the other a pod in its
 * bootloader; they differ in their order and in where the login falls. InquiryChain holds the
 * state both depend on: its steps act only while the inquiry is busy, so late replies after a
 * cancel or failure are dropped. An inquiry that is not cancelled ends by calling either the
 * details handler with the whole record or the failure handler.
 */
#include "fwup/identification/vorlat_application_inquirers.h"

#include "fwup/conversation/vorlat_device_info_getter.h"

#include <QDebug>

namespace fwup {

bool InquiryChain::begin(FailureHandler const& onFailure)
{
    // FINISHED is refused as well as BUSY, which is what limits an inquirer with that end state to
    // one inquiry. The refusal goes to the new caller's handler; the stored one of a running
    // inquiry stays untouched.
    if (state_ != InquiryState::IDLE) {
        qDebug() << "Attempt to start inquiring whilst busy.";
        onFailure();
        return false;
    }
    state_ = InquiryState::BUSY;
    onFailure_ = onFailure;
    return true;
}

// Every read of a chain gets such a step. The first failure ends the inquiry, so any later one
// finds it no longer busy and the handler is called at most once.
InquiryChain::FailureHandler InquiryChain::failureStep()
{
    return [this] {
        if (!isBusy())
            return;
        // Ended before the handler runs, or a handler that starts again would be refused as busy.
        end();
        // A copy: the handler may start the next inquiry, which replaces the stored one.
        FailureHandler const onFailure = onFailure_;
        onFailure();
    };
}

// The validity poll count comes from the settings because units need different times: at 1000 ms
// between polls, a pod is given 5 polls and the Tamber module 45.
ApplicationStatusInquiry::ApplicationStatusInquiry(std::shared_ptr<cvsw::vorlat::ControlCentre> const& centre,
                                                   Settings settings)
    : hardwareRevisionGetter(centre, INQUIRY_ATTEMPTS, INQUIRY_TIMEOUT_MS, INQUIRY_TIMEOUT_MS)
    , productModelGetter(centre, PRODUCT_MODEL_POLLS, READINESS_POLL_INTERVAL_MS)
    , serialNumberGetter(centre, INQUIRY_ATTEMPTS, INQUIRY_TIMEOUT_MS, INQUIRY_TIMEOUT_MS)
    , softwareVersionGetter(centre, INQUIRY_ATTEMPTS, INQUIRY_TIMEOUT_MS, INQUIRY_TIMEOUT_MS)
    , validityGetter(centre, settings.validityPolls, READINESS_POLL_INTERVAL_MS)
    , userVerificationCodeGetter(centre, INQUIRY_ATTEMPTS, INQUIRY_TIMEOUT_MS, INQUIRY_TIMEOUT_MS)
    , chain(settings.endState)
    , loginAgent(*centre)
    , controlCentre(centre)
    , readsUserVerificationCode(settings.readsUserVerificationCode)
{
}

void ApplicationStatusInquiry::start(cvsw::vorlat::ProductTypeId productType,
                                     DetailsHandler const& detailsHandler,
                                     std::function<void()> const& onFailure)
{
    require_handler_functors(detailsHandler, onFailure);
    if (!chain.begin(onFailure))
        return;
    // Changed only after begin has accepted the start, so a refused call cannot disturb the record
    // or handler of a running inquiry. The reset keeps values of an earlier inquiry out of this
    // one.
    details = {};
    loginProductType = productType;
    onDetails = detailsHandler;
    softwareVersionGetter.start(chain.step(this, &ApplicationStatusInquiry::takeSoftwareVersion),
                                chain.failureStep());
}

void ApplicationStatusInquiry::takeSoftwareVersion(Version version)
{
    details.softwareVersion = version;
    hardwareRevisionGetter.start(chain.step(this, &ApplicationStatusInquiry::takeHardwareRevision),
                                 chain.failureStep());
}

void ApplicationStatusInquiry::takeHardwareRevision(unsigned char revision)
{
    details.hardwareRevision = revision;
    // Both branches meet at the serial number. Without the extra read the code in the record stays
    // 0, which then means not read.
    if (readsUserVerificationCode)
        readUserVerificationCode();
    else
        readSerialNumber();
}

void ApplicationStatusInquiry::readUserVerificationCode()
{
    userVerificationCodeGetter.start(chain.step(this, &ApplicationStatusInquiry::takeUserVerificationCode),
                                     chain.failureStep());
}

void ApplicationStatusInquiry::takeUserVerificationCode(UserVerificationCode const& code)
{
    details.userVerificationCode = code.value();
    readSerialNumber();
}

void ApplicationStatusInquiry::readSerialNumber()
{
    serialNumberGetter.start(chain.step(this, &ApplicationStatusInquiry::takeSerialNumber),
                             chain.failureStep());
}

void ApplicationStatusInquiry::takeSerialNumber(QString const& serialNumber)
{
    details.serialNumber = serialNumber;
    // The model has to be read before the login, which selects its password by product type and
    // model together.
    productModelGetter.start(chain.step(this, &ApplicationStatusInquiry::takeProductModel),
                             chain.failureStep());
}

void ApplicationStatusInquiry::takeProductModel(unsigned char model)
{
    details.productModel = model;
    // The login's success is not guarded: after a cancel the validity read starts and its result is dropped.
    loginAgent.start(
        loginProductType, model, [this] { readValidity(); }, chain.failureStep());
}

void ApplicationStatusInquiry::readValidity()
{
    validityGetter.start(chain.step(this, &ApplicationStatusInquiry::takeValidity), chain.failureStep());
}

void ApplicationStatusInquiry::takeValidity(bool complete, unsigned flags, unsigned mask)
{
    // An incomplete check is passed on, not treated as a failure: the inquiry still succeeds and
    // the receiver judges by validityComplete.
    details.validityComplete = complete;
    details.validFlags = flags;
    details.validMask = mask;
    chain.end();
    // A copy, since the handler may start the next inquiry and so replace onDetails while it runs.
    // The record is handed over by reference and is cleared by that next start, so the handler
    // must take its values first.
    DetailsHandler const handler = onDetails;
    handler(details);
}

void ApplicationStatusInquiry::cancel()
{
    // Ended first, so that anything the getters or the login still report finds the inquiry over.
    // This sets the end state even when nothing was running: an inquirer that ends FINISHED can no
    // longer be started after a cancel.
    chain.end();
    hardwareRevisionGetter.cancel();
    productModelGetter.cancel();
    serialNumberGetter.cancel();
    softwareVersionGetter.cancel();
    validityGetter.cancel();
    userVerificationCodeGetter.cancel();
}

StatusReportingVorlatApplicationInquirer::StatusReportingVorlatApplicationInquirer(
    std::shared_ptr<cvsw::vorlat::ControlCentre> const& centre)
    : inquiry(centre, {true, VALIDITY_POLLS, InquiryState::FINISHED})
{
}

// The product type is the first thing asked, and its first time-out is short: 250 ms before the
// first resend, then 1000 ms as for the other reads.
RxaBootloaderVorlatApplicationInquirer::RxaBootloaderVorlatApplicationInquirer(
    std::shared_ptr<cvsw::vorlat::ControlCentre> const& centre)
    : productTypeGetter(centre, INQUIRY_ATTEMPTS, PRODUCT_TYPE_FIRST_TIMEOUT_MS, INQUIRY_TIMEOUT_MS)
    , hardwareRevisionGetter(centre, INQUIRY_ATTEMPTS, INQUIRY_TIMEOUT_MS, INQUIRY_TIMEOUT_MS)
    , serialNumberGetter(centre, INQUIRY_ATTEMPTS, INQUIRY_TIMEOUT_MS, INQUIRY_TIMEOUT_MS)
    , softwareVersionGetter(centre, INQUIRY_ATTEMPTS, INQUIRY_TIMEOUT_MS, INQUIRY_TIMEOUT_MS)
    , userVerificationCodeGetter(centre, INQUIRY_ATTEMPTS, INQUIRY_TIMEOUT_MS, INQUIRY_TIMEOUT_MS)
    , loginAgent(*centre)
    , controlCentre(centre)
{
}

void RxaBootloaderVorlatApplicationInquirer::start(DetailsHandler const& detailsHandler,
                                                   std::function<void()> const& onFailure)
{
    require_handler_functors(detailsHandler, onFailure);
    if (!chain.begin(onFailure))
        return;
    details = {};
    onDetails = detailsHandler;
    // The type is asked for here, not passed in by the caller as in the status chain, and serves
    // only the login; the record does not carry it.
    productTypeGetter.start([this](cvsw::vorlat::ProductTypeId const& productType) { logIn(productType); },
                            chain.failureStep());
}

void RxaBootloaderVorlatApplicationInquirer::logIn(cvsw::vorlat::ProductTypeId const& productType)
{
    // The login comes before all the other reads and needs no product model. Its success is not
    // tested for a cancel, but the version read it starts reports through a guarded step.
    loginAgent.start(
        productType, [this] { readSoftwareVersion(); }, chain.failureStep());
}

void RxaBootloaderVorlatApplicationInquirer::readSoftwareVersion()
{
    softwareVersionGetter.start(
        chain.step(this, &RxaBootloaderVorlatApplicationInquirer::takeSoftwareVersion), chain.failureStep());
}

void RxaBootloaderVorlatApplicationInquirer::takeSoftwareVersion(Version version)
{
    details.softwareVersion = version;
    hardwareRevisionGetter.start(
        chain.step(this, &RxaBootloaderVorlatApplicationInquirer::takeHardwareRevision), chain.failureStep());
}

void RxaBootloaderVorlatApplicationInquirer::takeHardwareRevision(unsigned char revision)
{
    details.hardwareRevision = revision;
    userVerificationCodeGetter.start(
        chain.step(this, &RxaBootloaderVorlatApplicationInquirer::takeUserVerificationCode),
        chain.failureStep());
}

void RxaBootloaderVorlatApplicationInquirer::takeUserVerificationCode(UserVerificationCode const& code)
{
    details.userVerificationCode = code.value();
    serialNumberGetter.start(chain.step(this, &RxaBootloaderVorlatApplicationInquirer::takeSerialNumber),
                             chain.failureStep());
}

void RxaBootloaderVorlatApplicationInquirer::takeSerialNumber(QString const& serialNumber)
{
    details.serialNumber = serialNumber;
    // The serial number is the last value, so the record is complete here. As in the status chain,
    // the inquiry ends before a copy of the handler is called.
    chain.end();
    DetailsHandler const handler = onDetails;
    handler(details);
}

void RxaBootloaderVorlatApplicationInquirer::cancel()
{
    chain.end();
    productTypeGetter.cancel();
    hardwareRevisionGetter.cancel();
    serialNumberGetter.cancel();
    softwareVersionGetter.cancel();
    userVerificationCodeGetter.cancel();
}

} // namespace fwup
