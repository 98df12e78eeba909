/*
 * Turns a HID location into the identity of a Pellam system and logs the operator out again when
 * the main window closes. identifyDetector vets the location, lets runRxa read the control pod,
 * then lets runTamber read the Tamber sub-system through the tunnel, and joins both results. Both
 * runs share run_component_identifier, which opens the connection and pumps it in a nested wait
 * until the identifier's state leaves IDENTIFYING. The customisation objects map products and
 * record names to detector types. Locations opened for the pod collect in rememberedLocations_,
 * which eventFilter empties at the Close.
 */
#include "fwup/identification/pellam_detector_identifier.h"

#include "cvsw/vorlat/control/product_type_id.h"
#include "fwup/connection/detector_location.h"
#include "fwup/connection/vorlat_connection.h"
#include "fwup/conversation/operator_user_login_agent.h"
#include "fwup/core/custom_event_dispatcher.h"
#include "fwup/core/nested_wait.h"
#include "fwup/identification/detector_record_file.h"
#include "fwup/identification/pellam_system_identity.h"
#include "fwup/worker/guarded_call.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace fwup {

namespace {

// Goes in front of the pod's own location to address the Tamber sub-system behind it.
QString const TUNNEL_LOCATION_PREFIX = QStringLiteral("TNLV3::1::OUT::0::");
QString const POD_RECORD_NAME = QStringLiteral("ombrel");
QString const TAMBER_RECORD_NAME = QStringLiteral("ombrel_bluetooth");
QString const MAIN_WINDOW_NAME = QStringLiteral("MainWindow");
// The Tamber sub-system has no user verification code; one above any pod's code stands in for it.
QString const TAMBER_USER_VERIFICATION_CODE = QStringLiteral("100000");

constexpr std::uint8_t POD_PRODUCT_MODEL = 1;
constexpr std::uint8_t TAMBER_PRODUCT_MODEL = 3;
// Value 2, the second lowest bit of the flags and of the mask.
constexpr std::uint32_t COMPONENT_ONE_BIT = 1u << 1;

bool all_mask_bits_set(std::uint32_t validFlags, std::uint32_t validMask)
{
    // Mask 0b0110 with flags 0b0010 leaves 0b0100, so one required bit is missing and the result
    // is false. Flags outside the mask are ignored, and an empty mask gives true.
    return (validMask & ~validFlags) == 0;
}

class PellamRxaIdentifierCustomisations final : public RxaComponentIdentifier::ICustomisation {
public:
    std::optional<DetectorType> detectorTypeFromProduct(cvsw::vorlat::ProductTypeId productType,
                                                        std::uint8_t productModel) const override
    {
        // Product and model must both match. The bootloader's product type has no mapping here,
        // since a pod in its bootloader gets its type from the record name or by assumption.
        if (productType == cvsw::vorlat::product_type::PELLAM_CONTROL_POD &&
            productModel == POD_PRODUCT_MODEL)
            return DetectorType::PELLAM_MODEL_1;
        return std::nullopt;
    }
    std::optional<DetectorType> detectorTypeFromName(QString const& name) const override
    {
        if (name == POD_RECORD_NAME)
            return DetectorType::PELLAM_MODEL_1;
        return std::nullopt;
    }
    bool isComponentOneValid(std::uint32_t validFlags, std::uint32_t validMask) const override
    {
        // Stricter than the check of all components: the bit has to be in the mask as well. With
        // mask 0b01 and flags 0b11 this gives false, while areAllComponentsValid gives true.
        return (validFlags & validMask & COMPONENT_ONE_BIT) != 0;
    }
    bool areAllComponentsValid(std::uint32_t validFlags, std::uint32_t validMask) const override
    {
        return all_mask_bits_set(validFlags, validMask);
    }
    std::optional<QString> nameForDetectorType(DetectorType type) const override
    {
        // The inverse of detectorTypeFromName. The two must agree, or a name written to the record
        // file after one identification is not understood by the next.
        if (type == DetectorType::PELLAM_MODEL_1)
            return POD_RECORD_NAME;
        return std::nullopt;
    }
    std::optional<QString> speculatedNameForDetectorType(DetectorType type) const override
    {
        // An assumed pod is recorded under the same name as one that was read, so the name alone
        // does not tell the two apart.
        return nameForDetectorType(type);
    }
};

class PellamTamberCustomisations final : public TamberComponentIdentifier::ICustomisation {
public:
    std::optional<DetectorType> detectorTypeFromProduct(cvsw::vorlat::ProductTypeId productType,
                                                        std::uint8_t productModel) const override
    {
        if (productType == cvsw::vorlat::product_type::NORDIC_BLUETOOTH_LE_GATEWAY &&
            productModel == TAMBER_PRODUCT_MODEL)
            return DetectorType::PELLAM_OSTREL;
        return std::nullopt;
    }
    std::optional<DetectorType> detectorTypeFromName(QString const& name) const override
    {
        if (name == TAMBER_RECORD_NAME)
            return DetectorType::PELLAM_OSTREL;
        return std::nullopt;
    }
    bool areAllComponentsValid(std::uint32_t validFlags, std::uint32_t validMask) const override
    {
        return all_mask_bits_set(validFlags, validMask);
    }
    std::optional<QString> nameForDetectorType(DetectorType type) const override
    {
        if (type == DetectorType::PELLAM_OSTREL)
            return TAMBER_RECORD_NAME;
        return std::nullopt;
    }
};

// RxaComponentIdentifier keeps a reference to its customisation, not a copy, so these objects have
// to outlive the identifiers; static storage sees to that.
PellamRxaIdentifierCustomisations const RXA_CUSTOMISATION;
PellamTamberCustomisations const TAMBER_CUSTOMISATION;

// The record of a Tamber sub-system that was not read.
TamberComponentIdentity empty_tamber_identity()
{
    TamberComponentIdentity identity;
    identity.detectorType = DetectorType::PELLAM_OSTREL;
    return identity;
}

// Connects to the location, runs the component identifier on it and waits, turning the connection,
// until its identification has ended or the limit has passed. `connected` runs once the connection is open.
template <typename Identifier>
bool run_component_identifier(
    Identifier& identifier, QString const& location, int limitMs,
    std::function<void()> const& connected = [] {})
{
    using State = ComponentIdentifierState;
    // A run already in progress is turned away before its state or connection is touched, so it
    // can still end with its own result.
    if (identifier.state == State::IDENTIFYING)
        return false;
    auto const connection = VorlatConnection::establishConnection(location);
    if (!connection) {
        qDebug() << "Failed to establish a connection";
        // The state has to be set as well as the result returned, because runRxa ignores the
        // return value and looks at the state.
        identifier.state = State::FAILED;
        return false;
    }
    connected();
    connection->addControlCentre(identifier.controlCentre);
    identifier.start();
    // The identifier's callbacks move the state on while process() turns the connection; the
    // predicate merely watches for the state to leave IDENTIFYING, whether by success or failure.
    bool const ended = wait_in_slices([&identifier] { return identifier.state != State::IDENTIFYING; },
                                      limitMs, [&connection] { connection->process(); });
    // Unsubscribed after a time-out too: the identifier outlives this call, and its owner goes on
    // to drop the objects that handle the answers.
    connection->removeControlCentre(identifier.controlCentre);
    if (!ended) {
        qWarning() << "Identification did not end within" << limitMs << "ms";
        // Without this a timed-out identifier would stay in IDENTIFYING, the state in which its
        // helper objects must not be reset and a further run is refused.
        identifier.state = State::FAILED;
    }
    return identifier.state == State::IDENTIFIED;
}

} // namespace

RxaComponentIdentifier::ICustomisation const& pellam_rxa_customisation()
{
    return RXA_CUSTOMISATION;
}

TamberComponentIdentifier::ICustomisation const& pellam_tamber_customisation()
{
    return TAMBER_CUSTOMISATION;
}

PellamDetectorIdentifier::PellamDetectorIdentifier(std::optional<QString const> recordFilePath,
                                                   QObject* parent)
    : QObject(parent)
    , recordFilePath_(std::move(recordFilePath))
{
}

// Returns null for an empty or unreadable location, a foreign product id or a pod that could not
// be identified. A Tamber sub-system that could not be read does not fail the call.
std::unique_ptr<ISystemIdentity> PellamDetectorIdentifier::identifyDetector(QString const& location)
{
    if (location.isEmpty()) {
        qWarning() << "system location is empty";
        return nullptr;
    }
    HidLocationInfo info;
    if (!try_split_detector_location_string(location, info)) {
        qCritical() << "Failed to process HID location info!";
        return nullptr;
    }
    // Decided from the location string alone, before a connection is opened, so a foreign device
    // is neither spoken to nor remembered for logout.
    if (std::find(std::begin(supportedProductIds_), std::end(supportedProductIds_), info.productId) ==
        std::end(supportedProductIds_)) {
        qDebug() << "Attempted to identify a system that is not PELLAM!";
        return nullptr;
    }
    // Comes after the location checks, so a rejected location adds no filter, and before the
    // connection is opened, so the filter is in place by the time a location is remembered.
    if (QCoreApplication::instance())
        CustomEventDispatcher::instance()->addEventFilter(this, EVENT_FILTER_PRIORITY);

    // The member's element type is QString const, so the value is copied into the optional type
    // the identifiers take. An absent path stays absent, which turns off both lookup and
    // recording.
    std::optional<QString> const recordPath =
        recordFilePath_ ? std::optional<QString>(*recordFilePath_) : std::nullopt;
    // Bootloader types come first, application types second. The default type applies to a pod in
    // its bootloader whose serial number has no name on record.
    RxaComponentIdentifier rxa({cvsw::vorlat::product_type::PELLAM_CONTROL_POD_BOOTLOADER},
                               {cvsw::vorlat::product_type::PELLAM_CONTROL_POD}, recordPath,
                               DetectorType::PELLAM_MODEL_1, RXA_CUSTOMISATION);
    // Once it is open and before any conversation: a location whose identification fails is logged out of
    // too, one that could not be opened has nobody logged in.
    auto const rxaIdentity = runRxa(rxa, location, [this, &location] {
        // Identifying the same location twice keeps one entry, and so leads to one logout on
        // close.
        if (!rememberedLocations_.contains(location))
            rememberedLocations_.append(location);
    });
    if (!rxaIdentity)
        return nullptr;

    // Stays in place when the Tamber run is skipped or fails, so the pod's result is still
    // returned.
    auto tamberIdentity = empty_tamber_identity();
    // An identified pod has one of the two product types given to rxa, so this test picks out the
    // pod running its application.
    if (rxaIdentity->productType != cvsw::vorlat::product_type::PELLAM_CONTROL_POD_BOOTLOADER) {
        TamberComponentIdentifier tamber(cvsw::vorlat::product_type::NORDIC_BLUETOOTH_LE_GATEWAY, recordPath,
                                         TAMBER_CUSTOMISATION, TUNNEL_LOCATION_PREFIX);
        if (auto const read = runTamber(tamber, location))
            tamberIdentity = *read;
    }
    // The system is of the pod's family model whatever type the pod's record holds.
    return std::make_unique<PellamSystemIdentity>(tamberIdentity, *rxaIdentity, DetectorType::PELLAM_MODEL_1);
}

std::optional<RxaComponentIdentity>
PellamDetectorIdentifier::runRxa(RxaComponentIdentifier& rxa, QString const& location,
                                 std::function<void()> const& connected) const
{
    // The return value is dropped on purpose: the helper objects below have to go after a failure
    // as well, and the state still tells the outcome.
    run_component_identifier(rxa, location, RXA_IDENTIFICATION_LIMIT_MS, connected);
    // Outside the identifier's own steps, which run inside these objects' callbacks.
    rxa.productTypeGetter.reset();
    rxa.bootloaderInquirer.reset();
    rxa.applicationInquirer.reset();
    if (rxa.state != ComponentIdentifierState::IDENTIFIED)
        return std::nullopt;
    // Writing the name back is what lets a later run recognise the pod in its bootloader. A model
    // 1 pod read in its application is recorded as "ombrel"; takeBootloaderDetails can then find
    // that name by serial number and map it back to PELLAM_MODEL_1. A type without a name fails
    // the run, although the pod was read.
    auto const name = rxa.customisation.nameForDetectorType(rxa.identity.detectorType);
    if (!name) {
        qDebug() << "Failed to map detector type to name" << detector_type_to_cstr(rxa.identity.detectorType);
        return std::nullopt;
    }
    record(rxa.identity.serialNumber, QString::number(rxa.identity.userVerificationCode), *name);
    return rxa.identity;
}

std::optional<TamberComponentIdentity> PellamDetectorIdentifier::runTamber(TamberComponentIdentifier& tamber,
                                                                           QString const& location) const
{
    // No connected callback is passed, so the tunnel location is not remembered; the logout on
    // close goes to the pod's location.
    if (!run_component_identifier(tamber, tamber.locationPrefix + location, TAMBER_IDENTIFICATION_LIMIT_MS))
        return std::nullopt;
    auto const name = tamber.customisation.nameForDetectorType(tamber.identity.detectorType);
    if (!name) {
        qDebug() << "Failed to map detector type to name"
                 << detector_type_to_cstr(tamber.identity.detectorType);
        return std::nullopt;
    }
    record(tamber.identity.serialNumber, TAMBER_USER_VERIFICATION_CODE, *name);
    return tamber.identity;
}

void PellamDetectorIdentifier::record(QString const& serialNumber, QString const& userVerificationCode,
                                      QString const& name) const
{
    if (recordFilePath_)
        update_detector_serial_number_and_name(*recordFilePath_, serialNumber, userVerificationCode, name);
}

// Opens a connection and a control centre of its own, independent of the identification. Failures
// are logged and not reported to the caller, which can carry on with the next location.
void PellamDetectorIdentifier::performLogout(QString location) const
{
    if (location.isEmpty())
        return;
    auto const connection = VorlatConnection::establishConnection(location);
    if (!connection) {
        qWarning() << "could not establish connection for logout";
        return;
    }
    // Declared before the agent, which works on a reference to it, so that it is destroyed after
    // the agent.
    auto const centre = std::make_shared<cvsw::vorlat::ControlCentre>();
    connection->addControlCentre(centre);
    bool finished = false;
    // Destroyed first: its handlers refer to `finished`, and a logout still running is abandoned with it.
    OperatorUserLoginAgent agent(*centre);
    agent.startLogout(
        [&finished] {
            qDebug() << "logout success";
            finished = true;
        },
        [&finished] {
            qWarning() << "failed to logout from detector";
            // A failed logout also counts as finished; otherwise the wait would run on to its
            // limit.
            finished = true;
        });
    if (!wait_in_slices([&finished] { return finished; }, LOGOUT_LIMIT_MS,
                        [&connection] { connection->process(); }))
        qWarning() << "logout timeout";
}

bool PellamDetectorIdentifier::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Close)
        return QObject::eventFilter(watched, event);
    auto const widgets = QApplication::allWidgets();
    // The logout depends on the window's object name, so a renamed main window would skip it
    // silently. This check makes such a mismatch show up in the log.
    if (std::none_of(widgets.begin(), widgets.end(), [](QWidget const* widget) {
            return !widget->parent() && widget->objectName() == MAIN_WINDOW_NAME;
        }))
        qCritical() << "assumed main window name is incorrect";
    if (watched->objectName() == MAIN_WINDOW_NAME) {
        // Taken first: a Close processed during a logout finds nothing left to log out of.
        QStringList const locations = std::exchange(rememberedLocations_, {});
        // The logouts run one after another and each may wait up to LOGOUT_LIMIT_MS, so three
        // silent detectors can hold up the close for about 3 s.
        for (auto const& location : locations)
            guarded("the logout on close", [&] { performLogout(location); });
    }
    // The base implementation returns false, so the Close carries on to its window once the
    // logouts are over.
    return QObject::eventFilter(watched, event);
}

} // namespace fwup
