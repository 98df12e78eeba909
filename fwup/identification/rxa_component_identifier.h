#pragma once

#include "cvsw/vorlat/control/product_type_id.h"
#include "cvsw/vorlat/control_centre.h"
#include "fwup/conversation/device_info_getters.h"
#include "fwup/core/detector_type.h"
#include "fwup/identification/component_identification.h"
#include "fwup/identification/rxa_component_identity.h"
#include "fwup/identification/vorlat_application_inquirers.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace fwup {

// Identifies the control pod on a connection its owner opened and pumps: the product type tells
// application from bootloader, the matching inquirer reads the pod, and the family's customisation
// decides the detector type (from product and model, from the record file, or by assumption).
class RxaComponentIdentifier {
public:
    using State = ComponentIdentifierState;

    // What is particular to a detector family.
    class ICustomisation {
    public:
        virtual std::optional<DetectorType> detectorTypeFromProduct(cvsw::vorlat::ProductTypeId productType,
                                                                    std::uint8_t productModel) const = 0;
        virtual std::optional<DetectorType> detectorTypeFromName(QString const& name) const = 0;
        virtual bool isComponentOneValid(std::uint32_t validFlags, std::uint32_t validMask) const = 0;
        virtual bool areAllComponentsValid(std::uint32_t validFlags, std::uint32_t validMask) const = 0;
        virtual std::optional<QString> nameForDetectorType(DetectorType type) const = 0;
        // The name to record for a type that was only assumed.
        virtual std::optional<QString> speculatedNameForDetectorType(DetectorType type) const = 0;
        virtual ~ICustomisation() = default;
    };

    RxaComponentIdentifier(QList<cvsw::vorlat::ProductTypeId> const& bootloaderProductTypes,
                           QList<cvsw::vorlat::ProductTypeId> const& applicationProductTypes,
                           std::optional<QString> const& recordFilePath, DetectorType defaultDetectorType,
                           ICustomisation const& customisation);
    // The steps refer to this object.
    RxaComponentIdentifier(RxaComponentIdentifier const&) = delete;
    RxaComponentIdentifier& operator=(RxaComponentIdentifier const&) = delete;

    // Once, after controlCentre is subscribed to an open connection.
    void start();

    QList<cvsw::vorlat::ProductTypeId> const bootloaderProductTypes;
    QList<cvsw::vorlat::ProductTypeId> const applicationProductTypes;
    std::optional<QString> const recordFilePath;
    DetectorType const defaultDetectorType;
    ICustomisation const& customisation;
    // The owner resets these once the state has left IDENTIFYING.
    std::unique_ptr<ProductTypeGetter> productTypeGetter;
    std::unique_ptr<RxaBootloaderVorlatApplicationInquirer> bootloaderInquirer;
    std::unique_ptr<StatusReportingVorlatApplicationInquirer> applicationInquirer;
    RxaComponentIdentity identity;
    cvsw::vorlat::ProductTypeId productType = 0;
    State state = State::IDLE;
    std::shared_ptr<cvsw::vorlat::ControlCentre> const controlCentre;

private:
    void takeProductType(cvsw::vorlat::ProductTypeId const& type);
    void takeApplicationDetails(StatusReportingVorlatApplicationInquirer::ApplicationDetails const& details);
    void takeBootloaderDetails(RxaBootloaderVorlatApplicationInquirer::RxaBootloaderDetails const& details);
    void speculate();
    void fail();
};

} // namespace fwup
