#pragma once

#include "cvsw/vorlat/control/product_type_id.h"
#include "cvsw/vorlat/control_centre.h"
#include "fwup/conversation/device_info_getters.h"
#include "fwup/conversation/operator_user_login_agent.h"
#include "fwup/conversation/polling_getters.h"
#include "fwup/core/version.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace fwup {

// Reads one component's identifying values in a chain of device reads with an operator login on the
// way, and hands them over in one record.
class IVorlatApplicationInquirer {
public:
    // Neither handler is called afterwards.
    virtual void cancel() = 0;

protected:
    ~IVorlatApplicationInquirer() = default;
};

enum class InquiryState : int { IDLE = 0, BUSY = 1, FINISHED = 2 };

// The state and the failure step that every inquirer's chain shares. Each step of the chain is a result
// step of the read before it and does nothing once the inquiry is no longer busy; every read reports
// failure to the one failure step. An inquiry ends in `endState`: FINISHED for an inquirer that serves
// one inquiry, IDLE for one that may be started again.
class InquiryChain {
public:
    using FailureHandler = std::function<void()>;

    explicit InquiryChain(InquiryState endState)
        : endState_(endState)
    {
    }

    // Unless idle, logs the refusal and calls onFailure at once; otherwise the inquiry is busy and the
    // caller starts its first read.
    bool begin(FailureHandler const& onFailure);
    bool isBusy() const { return state_ == InquiryState::BUSY; }
    InquiryState state() const { return state_; }
    // Ends the inquiry before its handler runs, so that the handler sees it ended.
    void end() { state_ = endState_; }
    FailureHandler failureStep();
    // A result step of the chain: the owner's member, run only while the inquiry is busy.
    template <typename Owner, typename... Args>
    std::function<void(Args...)> step(Owner* owner, void (Owner::*member)(Args...))
    {
        return [this, owner, member](Args... args) {
            if (isBusy())
                (owner->*member)(args...);
        };
    }

private:
    InquiryState const endState_;
    InquiryState state_ = InquiryState::IDLE;
    FailureHandler onFailure_;
};

// Timing of the identifying reads: attempts, first and resend time-out of each exchange.
inline constexpr unsigned INQUIRY_ATTEMPTS = 10;
inline constexpr std::uint64_t INQUIRY_TIMEOUT_MS = 1000;
inline constexpr std::uint64_t PRODUCT_TYPE_FIRST_TIMEOUT_MS = 250;
inline constexpr unsigned PRODUCT_MODEL_POLLS = 5;
inline constexpr std::uint64_t READINESS_POLL_INTERVAL_MS = 1000;

// What a unit that runs its application reports of itself.
struct ApplicationStatus {
    Version softwareVersion;
    std::uint8_t hardwareRevision = 0;
    std::uint32_t userVerificationCode = 0;
    QString serialNumber;
    std::uint8_t productModel = 0;
    // The unit finished its check of the upgradeable components within the poll limit.
    bool validityComplete = false;
    std::uint32_t validFlags = 0;
    std::uint32_t validMask = 0;
};

// The chain that reads an application's status: software version, hardware revision, user
// verification code where the unit has one, serial number, product model, operator login, validity of
// the upgradeable components.
class ApplicationStatusInquiry {
public:
    struct Settings {
        bool readsUserVerificationCode;
        unsigned validityPolls;
        InquiryState endState;
    };
    using DetailsHandler = std::function<void(ApplicationStatus const&)>;

    ApplicationStatusInquiry(std::shared_ptr<cvsw::vorlat::ControlCentre> const& centre, Settings settings);
    // The steps refer to this object.
    ApplicationStatusInquiry(ApplicationStatusInquiry const&) = delete;
    ApplicationStatusInquiry& operator=(ApplicationStatusInquiry const&) = delete;

    // productType selects the operator password with the product model read here.
    void start(cvsw::vorlat::ProductTypeId productType, DetailsHandler const& onDetails,
               std::function<void()> const& onFailure);
    void cancel();
    InquiryState state() const { return chain.state(); }

private:
    void takeSoftwareVersion(Version version);
    void takeHardwareRevision(unsigned char revision);
    void readUserVerificationCode();
    void takeUserVerificationCode(UserVerificationCode const& code);
    void readSerialNumber();
    void takeSerialNumber(QString const& serialNumber);
    void takeProductModel(unsigned char model);
    void readValidity();
    void takeValidity(bool complete, unsigned flags, unsigned mask);

    HardwareRevisionGetter hardwareRevisionGetter;
    ProductModelGetter productModelGetter;
    SerialNumberGetter serialNumberGetter;
    SoftwareVersionGetter softwareVersionGetter;
    UpgradeableComponentValidityGetter validityGetter;
    UserVerificationCodeGetter userVerificationCodeGetter;
    ApplicationStatus details;
    InquiryChain chain;
    OperatorUserLoginAgent loginAgent;
    std::shared_ptr<cvsw::vorlat::ControlCentre> controlCentre;
    bool const readsUserVerificationCode;
    cvsw::vorlat::ProductTypeId loginProductType = 0;
    DetailsHandler onDetails;
};

// A control pod that runs its application; it serves one inquiry.
class StatusReportingVorlatApplicationInquirer final : public IVorlatApplicationInquirer {
public:
    using ApplicationDetails = ApplicationStatus;
    using DetailsHandler = ApplicationStatusInquiry::DetailsHandler;

    static constexpr unsigned VALIDITY_POLLS = 5;

    explicit StatusReportingVorlatApplicationInquirer(
        std::shared_ptr<cvsw::vorlat::ControlCentre> const& centre);
    virtual ~StatusReportingVorlatApplicationInquirer() = default;

    // productType, as reported before, selects the operator password with the product model read here.
    void start(cvsw::vorlat::ProductTypeId productType, DetailsHandler const& onDetails,
               std::function<void()> const& onFailure)
    {
        inquiry.start(productType, onDetails, onFailure);
    }
    void cancel() override { inquiry.cancel(); }
    InquiryState state() const { return inquiry.state(); }

private:
    ApplicationStatusInquiry inquiry;
};

// A control pod that runs its bootloader: product type, operator login, then the bootloader's software
// version, hardware revision, user verification code and serial number.
class RxaBootloaderVorlatApplicationInquirer final : public IVorlatApplicationInquirer {
public:
    struct RxaBootloaderDetails {
        Version softwareVersion;
        std::uint8_t hardwareRevision = 0;
        std::uint32_t userVerificationCode = 0;
        QString serialNumber;
    };
    using DetailsHandler = std::function<void(RxaBootloaderDetails const&)>;

    explicit RxaBootloaderVorlatApplicationInquirer(
        std::shared_ptr<cvsw::vorlat::ControlCentre> const& centre);
    virtual ~RxaBootloaderVorlatApplicationInquirer() = default;

    void start(DetailsHandler const& onDetails, std::function<void()> const& onFailure);
    void cancel() override;
    InquiryState state() const { return chain.state(); }

private:
    void logIn(cvsw::vorlat::ProductTypeId const& productType);
    void readSoftwareVersion();
    void takeSoftwareVersion(Version version);
    void takeHardwareRevision(unsigned char revision);
    void takeUserVerificationCode(UserVerificationCode const& code);
    void takeSerialNumber(QString const& serialNumber);

    ProductTypeGetter productTypeGetter;
    HardwareRevisionGetter hardwareRevisionGetter;
    SerialNumberGetter serialNumberGetter;
    SoftwareVersionGetter softwareVersionGetter;
    UserVerificationCodeGetter userVerificationCodeGetter;
    RxaBootloaderDetails details;
    InquiryChain chain{InquiryState::FINISHED};
    OperatorUserLoginAgent loginAgent;
    std::shared_ptr<cvsw::vorlat::ControlCentre> controlCentre;
    DetailsHandler onDetails;
};

} // namespace fwup
