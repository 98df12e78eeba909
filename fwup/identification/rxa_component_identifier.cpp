/*
 * Identifies a control pod through a chain of callbacks that ends in IDENTIFIED or FAILED. start
 * asks for the product type, takeProductType picks the matching inquirer, and the details it
 * delivers fill the identity. An application yields its detector type from product and model, a
 * bootloader from the record file or by assumption. Nothing here waits: the owner turns the
 * connection and watches the state. The identity counts only once the state is IDENTIFIED, as a
 * failing path can leave it partly filled.
 */
#include "fwup/identification/rxa_component_identifier.h"

#include "fwup/identification/detector_record_file.h"

#include <QDebug>

namespace fwup {

RxaComponentIdentifier::RxaComponentIdentifier(
    QList<cvsw::vorlat::ProductTypeId> const& bootloaderProductTypes,
    QList<cvsw::vorlat::ProductTypeId> const& applicationProductTypes,
    std::optional<QString> const& recordFilePath, DetectorType defaultDetectorType,
    ICustomisation const& customisation)
    : bootloaderProductTypes(bootloaderProductTypes)
    , applicationProductTypes(applicationProductTypes)
    , recordFilePath(recordFilePath)
    , defaultDetectorType(defaultDetectorType)
    , customisation(customisation)
    , controlCentre(std::make_shared<cvsw::vorlat::ControlCentre>())
{
}

void RxaComponentIdentifier::start()
{
    qDebug() << "Starting Identification";
    productTypeGetter = std::make_unique<ProductTypeGetter>(
        controlCentre, INQUIRY_ATTEMPTS, PRODUCT_TYPE_FIRST_TIMEOUT_MS, INQUIRY_TIMEOUT_MS);
    // The getter lives in a member because its answer arrives after start has returned.
    productTypeGetter->start([this](cvsw::vorlat::ProductTypeId const& type) { takeProductType(type); },
                             [this] { fail(); });
    state = State::IDENTIFYING;
}

void RxaComponentIdentifier::takeProductType(cvsw::vorlat::ProductTypeId const& type)
{
    // Kept for the later steps, since the inquirers' details are handled without the product type
    // being passed along again.
    productType = type;
    // Searched first: a type in both lists counts as an application.
    if (applicationProductTypes.contains(type)) {
        qDebug() << "Identified a supported application" << cvsw::vorlat::to_cstr(type);
        // productTypeGetter is left alone here, because this code runs inside its callback and
        // resetting it would destroy the object being executed.
        applicationInquirer = std::make_unique<StatusReportingVorlatApplicationInquirer>(controlCentre);
        applicationInquirer->start(
            type, [this](auto const& details) { takeApplicationDetails(details); }, [this] { fail(); });
    } else if (bootloaderProductTypes.contains(type)) {
        qDebug() << "Identified a supported bootloader" << cvsw::vorlat::to_cstr(type);
        bootloaderInquirer = std::make_unique<RxaBootloaderVorlatApplicationInquirer>(controlCentre);
        bootloaderInquirer->start([this](auto const& details) { takeBootloaderDetails(details); },
                                  [this] { fail(); });
    } else {
        qDebug() << "Received unsupported device product type" << cvsw::vorlat::to_cstr(type);
        state = State::FAILED;
    }
}

void RxaComponentIdentifier::takeApplicationDetails(
    StatusReportingVorlatApplicationInquirer::ApplicationDetails const& details)
{
    identity.serialNumber = details.serialNumber;
    identity.hardwareRevision = details.hardwareRevision;
    identity.softwareVersion = details.softwareVersion;
    identity.userVerificationCode = details.userVerificationCode;
    identity.isSpeculative = false;
    identity.productType = productType;
    auto const type = customisation.detectorTypeFromProduct(productType, details.productModel);
    if (!type) {
        log_unknown_product(productType, details.productModel);
        state = State::FAILED;
        return;
    }
    identity.detectorType = *type;
    // Until the pod has finished its check the flags prove nothing, so both results are emptied to
    // mean unknown instead of invalid.
    if (details.validityComplete) {
        identity.componentOneValid = customisation.isComponentOneValid(details.validFlags, details.validMask);
        identity.allComponentsValid =
            customisation.areAllComponentsValid(details.validFlags, details.validMask);
    } else {
        identity.componentOneValid.reset();
        identity.allComponentsValid.reset();
    }
    log_identified(identity.serialNumber, *type);
    state = State::IDENTIFIED;
}

void RxaComponentIdentifier::takeBootloaderDetails(
    RxaBootloaderVorlatApplicationInquirer::RxaBootloaderDetails const& details)
{
    // The version in the details is the bootloader's, not that of the pod's software.
    identity.serialNumber = details.serialNumber;
    identity.hardwareRevision = details.hardwareRevision;
    identity.userVerificationCode = details.userVerificationCode;
    identity.productType = productType;
    // A missing path and a serial number without a name both end up as an empty name, and so lead
    // to speculate().
    QString const name = recordFilePath
                             ? find_detector_name_by_serial_number(*recordFilePath, identity.serialNumber)
                             : QString();
    if (name.isEmpty()) {
        speculate();
        return;
    }
    qDebug() << "Identified a device with S/N" << identity.serialNumber << "as a" << name;
    // A name that is on record but foreign to the family fails instead of falling back to the
    // default type. Under the Pellam pod rules "ombrel" gives PELLAM_MODEL_1, while
    // "ombrel_bluetooth" gives nothing and ends in FAILED.
    auto const type = customisation.detectorTypeFromName(name);
    if (!type) {
        qDebug() << "Cannot determine system type from name " << name;
        state = State::FAILED;
        return;
    }
    identity.detectorType = *type;
    identity.isSpeculative = is_detector_type_speculative(name);
    state = State::IDENTIFIED;
}

void RxaComponentIdentifier::speculate()
{
    qDebug() << "Speculating device with S/N" << identity.serialNumber
             << "as: " << detector_type_display_name(defaultDetectorType);
    identity.detectorType = defaultDetectorType;
    // Looked up before the file is touched, so a type without a name fails and leaves the record
    // as it was.
    auto const name = customisation.speculatedNameForDetectorType(defaultDetectorType);
    if (!name) {
        qDebug() << "Failed to map detector type to name" << detector_type_to_cstr(defaultDetectorType);
        state = State::FAILED;
        return;
    }
    // Records the assumption under the pod's serial number, so a later lookup can find a name and
    // take the recorded path instead of coming here.
    if (recordFilePath)
        update_detector_serial_number_and_name(*recordFilePath, identity.serialNumber,
                                               QString::number(identity.userVerificationCode), *name);
    identity.isSpeculative = true;
    state = State::IDENTIFIED;
}

// Shared ending for the product type query and both inquirers. Setting the state is enough, as
// that is what the owner's wait watches.
void RxaComponentIdentifier::fail()
{
    qDebug() << "Identification Failed";
    state = State::FAILED;
}

} // namespace fwup
