/*
 * Identifies the wireless module in two stages: the product type first, then, only if it is the
 * supported one, the module's full status. The replies arrive through callbacks, which fill the
 * public identity and move the public state to IDENTIFIED or FAILED. There is no completion
 * handler, so the owner has to watch the state. Both stages talk through the one control centre
 * that the owner subscribes to the connection before the start.
 */
#include "fwup/identification/tamber_component_identifier.h"

#include "fwup/conversation/vorlat_device_info_getter.h"

#include <QDebug>

namespace fwup {

// The settings leave out the user verification code, which the details do not carry either, and
// return the inquiry to IDLE so that it can be started again.
TamberVorlatApplicationInquirer::TamberVorlatApplicationInquirer(
    std::shared_ptr<cvsw::vorlat::ControlCentre> const& centre)
    : inquiry(centre, {false, VALIDITY_POLLS, InquiryState::IDLE})
{
}

void TamberVorlatApplicationInquirer::start(cvsw::vorlat::ProductTypeId productType,
                                            DetailsHandler const& onDetails,
                                            std::function<void()> const& onFailure)
{
    // The handlers are checked here because the lambda passed on below is never empty, so the
    // inquiry's own check could not notice an empty onDetails.
    require_handler_functors(onDetails, onFailure);
    inquiry.start(
        productType,
        [onDetails](ApplicationStatus const& status) {
            onDetails({status.softwareVersion, status.hardwareRevision, status.serialNumber,
                       status.productModel, status.validityComplete, status.validFlags, status.validMask});
        },
        onFailure);
}

TamberComponentIdentifier::TamberComponentIdentifier(cvsw::vorlat::ProductTypeId supportedProductType,
                                                     std::optional<QString> const& recordFilePath,
                                                     ICustomisation const& customisation,
                                                     QString const& locationPrefix)
    : supportedProductType(supportedProductType)
    , recordFilePath(recordFilePath)
    , locationPrefix(locationPrefix)
    , customisation(customisation)
    , controlCentre(std::make_shared<cvsw::vorlat::ControlCentre>())
    , productTypeGetter(controlCentre, INQUIRY_ATTEMPTS, PRODUCT_TYPE_FIRST_TIMEOUT_MS, INQUIRY_TIMEOUT_MS)
    , inquirer(controlCentre)
{
}

void TamberComponentIdentifier::start()
{
    qDebug() << "Starting Identification";
    productTypeGetter.start([this](cvsw::vorlat::ProductTypeId const& type) { takeProductType(type); },
                            [this] { fail(); });
    state = State::IDENTIFYING;
}

void TamberComponentIdentifier::takeProductType(cvsw::vorlat::ProductTypeId const& type)
{
    // Stored before the check: takeDetails needs it later, and after a refusal the owner can still
    // see which type was reported.
    productType = type;
    if (type != supportedProductType) {
        qDebug() << "Received unsupported device product type" << cvsw::vorlat::to_cstr(type);
        state = State::FAILED;
        return;
    }
    qDebug() << "Identified a supported system" << cvsw::vorlat::to_cstr(type);
    inquirer.start(
        type, [this](auto const& details) { takeDetails(details); }, [this] { fail(); });
}

void TamberComponentIdentifier::takeDetails(
    TamberVorlatApplicationInquirer::ApplicationDetails const& details)
{
    // These fields are filled before the detector type is known, so after a failure the identity
    // may be partly set. Only IDENTIFIED, set last, marks it as complete.
    identity.serialNumber = details.serialNumber;
    identity.softwareVersion = details.softwareVersion;
    identity.hardwareRevision = details.hardwareRevision;
    auto const type = customisation.detectorTypeFromProduct(productType, details.productModel);
    if (!type) {
        log_unknown_product(productType, details.productModel);
        state = State::FAILED;
        return;
    }
    identity.detectorType = *type;
    // An incomplete report leaves the validity absent, which is not the same as false: false means
    // that a complete report was judged invalid.
    if (details.validityComplete)
        identity.allComponentsValid =
            customisation.areAllComponentsValid(details.validFlags, details.validMask);
    else
        identity.allComponentsValid.reset();
    log_identified(identity.serialNumber, *type);
    state = State::IDENTIFIED;
}

void TamberComponentIdentifier::fail()
{
    qDebug() << "Identification Failed";
    state = State::FAILED;
}

} // namespace fwup
