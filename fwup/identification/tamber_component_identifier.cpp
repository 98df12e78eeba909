#include "fwup/identification/tamber_component_identifier.h"

#include "fwup/conversation/vorlat_device_info_getter.h"

#include <QDebug>

namespace fwup {

TamberVorlatApplicationInquirer::TamberVorlatApplicationInquirer(
    std::shared_ptr<cvsw::vorlat::ControlCentre> const& centre)
    : hardwareRevisionGetter(centre, INQUIRY_ATTEMPTS, INQUIRY_TIMEOUT_MS, INQUIRY_TIMEOUT_MS)
    , productModelGetter(centre, PRODUCT_MODEL_POLLS, READINESS_POLL_INTERVAL_MS)
    , serialNumberGetter(centre, INQUIRY_ATTEMPTS, INQUIRY_TIMEOUT_MS, INQUIRY_TIMEOUT_MS)
    , softwareVersionGetter(centre, INQUIRY_ATTEMPTS, INQUIRY_TIMEOUT_MS, INQUIRY_TIMEOUT_MS)
    , validityGetter(centre, VALIDITY_POLLS, READINESS_POLL_INTERVAL_MS)
    , loginAgent(*centre)
    , controlCentre(centre)
{
}

void TamberVorlatApplicationInquirer::start(cvsw::vorlat::ProductTypeId productType,
                                            DetailsHandler const& detailsHandler,
                                            std::function<void()> const& onFailure)
{
    require_handler_functors(detailsHandler, onFailure);
    if (!chain.begin(onFailure))
        return;
    details = {};
    loginProductType = productType;
    onDetails = detailsHandler;
    softwareVersionGetter.start(chain.step(this, &TamberVorlatApplicationInquirer::takeSoftwareVersion),
                                chain.failureStep());
}

void TamberVorlatApplicationInquirer::takeSoftwareVersion(Version version)
{
    details.softwareVersion = version;
    hardwareRevisionGetter.start(chain.step(this, &TamberVorlatApplicationInquirer::takeHardwareRevision),
                                 chain.failureStep());
}

void TamberVorlatApplicationInquirer::takeHardwareRevision(unsigned char revision)
{
    details.hardwareRevision = revision;
    serialNumberGetter.start(chain.step(this, &TamberVorlatApplicationInquirer::takeSerialNumber),
                             chain.failureStep());
}

void TamberVorlatApplicationInquirer::takeSerialNumber(QString const& serialNumber)
{
    details.serialNumber = serialNumber;
    productModelGetter.start(chain.step(this, &TamberVorlatApplicationInquirer::takeProductModel),
                             chain.failureStep());
}

void TamberVorlatApplicationInquirer::takeProductModel(unsigned char model)
{
    details.productModel = model;
    // Not guarded: after a cancel the validity read starts and its result is dropped.
    loginAgent.start(
        loginProductType, model, [this] { readValidity(); }, chain.failureStep());
}

void TamberVorlatApplicationInquirer::readValidity()
{
    validityGetter.start(chain.step(this, &TamberVorlatApplicationInquirer::takeValidity),
                         chain.failureStep());
}

void TamberVorlatApplicationInquirer::takeValidity(bool complete, unsigned flags, unsigned mask)
{
    details.validityComplete = complete;
    details.validFlags = flags;
    details.validMask = mask;
    chain.end();
    DetailsHandler const handler = onDetails;
    handler(details);
}

void TamberVorlatApplicationInquirer::cancel()
{
    chain.end();
    hardwareRevisionGetter.cancel();
    productModelGetter.cancel();
    serialNumberGetter.cancel();
    softwareVersionGetter.cancel();
    validityGetter.cancel();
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
    identity.serialNumber = details.serialNumber;
    identity.softwareVersion = details.softwareVersion;
    identity.hardwareRevision = details.hardwareRevision;
    auto const type = customisation.detectorTypeFromProduct(productType, details.productModel);
    if (!type) {
        qDebug() << "Received product details do not represent a known product type "
                 << cvsw::vorlat::to_cstr(productType) << int(details.productModel);
        state = State::FAILED;
        return;
    }
    identity.detectorType = *type;
    if (details.validityComplete)
        identity.allComponentsValid =
            customisation.areAllComponentsValid(details.validFlags, details.validMask);
    else
        identity.allComponentsValid.reset();
    qDebug() << "We have identified detector with S/N" << identity.serialNumber << "as a"
             << detector_type_to_cstr(*type);
    state = State::IDENTIFIED;
}

void TamberComponentIdentifier::fail()
{
    qDebug() << "Identification Failed";
    state = State::FAILED;
}

} // namespace fwup
