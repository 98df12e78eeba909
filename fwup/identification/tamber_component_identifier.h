#pragma once

#include "cvsw/vorlat/control/product_type_id.h"
#include "cvsw/vorlat/control_centre.h"
#include "fwup/conversation/device_info_getters.h"
#include "fwup/core/detector_type.h"
#include "fwup/identification/rxa_component_identifier.h"
#include "fwup/identification/tamber_component_identity.h"
#include "fwup/identification/vorlat_application_inquirers.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace fwup {

// The Tamber wireless module: software version, hardware revision, serial number, product model,
// operator login, validity of its upgradeable components. Unlike the pod's inquirers it ends idle, so
// it may be started again.
class TamberVorlatApplicationInquirer final : public IVorlatApplicationInquirer {
public:
    struct ApplicationDetails {
        Version softwareVersion;
        std::uint8_t hardwareRevision = 0;
        QString serialNumber;
        std::uint8_t productModel = 0;
        bool validityComplete = false;
        std::uint32_t validFlags = 0;
        std::uint32_t validMask = 0;
    };
    using DetailsHandler = std::function<void(ApplicationDetails const&)>;

    // The module's check of its components takes long after a start-up.
    static constexpr unsigned VALIDITY_POLLS = 45;

    explicit TamberVorlatApplicationInquirer(std::shared_ptr<cvsw::vorlat::ControlCentre> const& centre);

    // productType selects the operator password with the product model read here.
    void start(cvsw::vorlat::ProductTypeId productType, DetailsHandler const& onDetails,
               std::function<void()> const& onFailure);
    void cancel() override { inquiry.cancel(); }
    InquiryState state() const { return inquiry.state(); }

private:
    ApplicationStatusInquiry inquiry;
};

// Identifies the Tamber sub-system over a connection its owner opened (through the pod's tunnel) and
// pumps. It accepts one product type, never reads the record file and never assumes a type.
class TamberComponentIdentifier {
public:
    using State = ComponentIdentifierState;

    class ICustomisation {
    public:
        virtual std::optional<DetectorType> detectorTypeFromProduct(cvsw::vorlat::ProductTypeId productType,
                                                                    std::uint8_t productModel) const = 0;
        virtual std::optional<DetectorType> detectorTypeFromName(QString const& name) const = 0;
        virtual bool areAllComponentsValid(std::uint32_t validFlags, std::uint32_t validMask) const = 0;
        virtual std::optional<QString> nameForDetectorType(DetectorType type) const = 0;
        virtual ~ICustomisation() = default;
    };

    TamberComponentIdentifier(cvsw::vorlat::ProductTypeId supportedProductType,
                              std::optional<QString> const& recordFilePath,
                              ICustomisation const& customisation, QString const& locationPrefix);
    TamberComponentIdentifier(TamberComponentIdentifier const&) = delete;
    TamberComponentIdentifier& operator=(TamberComponentIdentifier const&) = delete;

    // Once, after controlCentre is subscribed to the connection.
    void start();

    cvsw::vorlat::ProductTypeId const supportedProductType;
    // Kept for the owner; the identifier never reads it.
    std::optional<QString> const recordFilePath;
    // Put before the detector's location to reach the sub-system.
    QString const locationPrefix;
    ICustomisation const& customisation;
    TamberComponentIdentity identity;
    cvsw::vorlat::ProductTypeId productType = 0;
    State state = State::IDLE;
    std::shared_ptr<cvsw::vorlat::ControlCentre> const controlCentre;

private:
    void takeProductType(cvsw::vorlat::ProductTypeId const& type);
    void takeDetails(TamberVorlatApplicationInquirer::ApplicationDetails const& details);
    void fail();

    ProductTypeGetter productTypeGetter;
    TamberVorlatApplicationInquirer inquirer;
};

} // namespace fwup
