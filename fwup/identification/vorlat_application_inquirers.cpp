#include "fwup/identification/vorlat_application_inquirers.h"

#include "fwup/conversation/vorlat_device_info_getter.h"

#include <QDebug>

namespace fwup {

bool InquiryChain::begin(FailureHandler const& onFailure)
{
    if (state_ != InquiryState::IDLE) {
        qDebug() << "Attempt to start inquiring whilst busy.";
        onFailure();
        return false;
    }
    state_ = InquiryState::BUSY;
    onFailure_ = onFailure;
    return true;
}

InquiryChain::FailureHandler InquiryChain::failureStep()
{
    return [this] {
        if (!isBusy())
            return;
        end();
        // A copy: the handler may start the next inquiry, which replaces the stored one.
        FailureHandler const onFailure = onFailure_;
        onFailure();
    };
}

StatusReportingVorlatApplicationInquirer::StatusReportingVorlatApplicationInquirer(
    std::shared_ptr<cvsw::vorlat::ControlCentre> const& centre)
    : hardwareRevisionGetter(centre, INQUIRY_ATTEMPTS, INQUIRY_TIMEOUT_MS, INQUIRY_TIMEOUT_MS)
    , productModelGetter(centre, PRODUCT_MODEL_POLLS, READINESS_POLL_INTERVAL_MS)
    , serialNumberGetter(centre, INQUIRY_ATTEMPTS, INQUIRY_TIMEOUT_MS, INQUIRY_TIMEOUT_MS)
    , softwareVersionGetter(centre, INQUIRY_ATTEMPTS, INQUIRY_TIMEOUT_MS, INQUIRY_TIMEOUT_MS)
    , validityGetter(centre, VALIDITY_POLLS, READINESS_POLL_INTERVAL_MS)
    , userVerificationCodeGetter(centre, INQUIRY_ATTEMPTS, INQUIRY_TIMEOUT_MS, INQUIRY_TIMEOUT_MS)
    , loginAgent(*centre)
    , controlCentre(centre)
{
}

void StatusReportingVorlatApplicationInquirer::start(cvsw::vorlat::ProductTypeId productType,
                                                     DetailsHandler const& detailsHandler,
                                                     std::function<void()> const& onFailure)
{
    require_handler_functors(detailsHandler, onFailure);
    if (!chain.begin(onFailure))
        return;
    details = {};
    loginProductType = productType;
    onDetails = detailsHandler;
    softwareVersionGetter.start(
        chain.step(this, &StatusReportingVorlatApplicationInquirer::takeSoftwareVersion),
        chain.failureStep());
}

void StatusReportingVorlatApplicationInquirer::takeSoftwareVersion(Version version)
{
    details.softwareVersion = version;
    hardwareRevisionGetter.start(
        chain.step(this, &StatusReportingVorlatApplicationInquirer::takeHardwareRevision),
        chain.failureStep());
}

void StatusReportingVorlatApplicationInquirer::takeHardwareRevision(unsigned char revision)
{
    details.hardwareRevision = revision;
    userVerificationCodeGetter.start(
        chain.step(this, &StatusReportingVorlatApplicationInquirer::takeUserVerificationCode),
        chain.failureStep());
}

void StatusReportingVorlatApplicationInquirer::takeUserVerificationCode(UserVerificationCode const& code)
{
    details.userVerificationCode = code.value();
    serialNumberGetter.start(chain.step(this, &StatusReportingVorlatApplicationInquirer::takeSerialNumber),
                             chain.failureStep());
}

void StatusReportingVorlatApplicationInquirer::takeSerialNumber(QString const& serialNumber)
{
    details.serialNumber = serialNumber;
    productModelGetter.start(chain.step(this, &StatusReportingVorlatApplicationInquirer::takeProductModel),
                             chain.failureStep());
}

void StatusReportingVorlatApplicationInquirer::takeProductModel(unsigned char model)
{
    details.productModel = model;
    // The login's success is not guarded: after a cancel the validity read starts and its result is dropped.
    loginAgent.start(
        loginProductType, model, [this] { readValidity(); }, chain.failureStep());
}

void StatusReportingVorlatApplicationInquirer::readValidity()
{
    validityGetter.start(chain.step(this, &StatusReportingVorlatApplicationInquirer::takeValidity),
                         chain.failureStep());
}

void StatusReportingVorlatApplicationInquirer::takeValidity(bool complete, unsigned flags, unsigned mask)
{
    details.validityComplete = complete;
    details.validFlags = flags;
    details.validMask = mask;
    chain.end();
    DetailsHandler const handler = onDetails;
    handler(details);
}

void StatusReportingVorlatApplicationInquirer::cancel()
{
    chain.end();
    hardwareRevisionGetter.cancel();
    productModelGetter.cancel();
    serialNumberGetter.cancel();
    softwareVersionGetter.cancel();
    validityGetter.cancel();
    userVerificationCodeGetter.cancel();
}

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
    productTypeGetter.start([this](cvsw::vorlat::ProductTypeId const& productType) { logIn(productType); },
                            chain.failureStep());
}

void RxaBootloaderVorlatApplicationInquirer::logIn(cvsw::vorlat::ProductTypeId const& productType)
{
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
