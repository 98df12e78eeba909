/*
 * Asks a device who it is and collects the answers into one identity. identifyDevice subscribes
 * the object's control centre to the connection, then repeats one step until the state machine
 * stops: poll queues requests or checks the wait, and the connection's pass sends them and brings
 * replies in. The handle overloads leave the state alone; they fill identity_ and set flags in
 * handledCommands_, which the next poll reads. Each run has to begin with start, which clears what
 * the last one left.
 */
#include "fwup/identification/vorlat_device_identifier.h"

#include "cvsw/v2/endian_inserter.h"
#include "fwup/connection/vorlat_connection.h"
#include "fwup/conversation/device_info_getters.h"
#include "fwup/core/nested_wait.h"
#include "fwup/worker/state_names.h"

#include <QDebug>

#include <algorithm>
#include <array>

namespace fwup {

using namespace cvsw::vorlat::control;

namespace {

constexpr char WHERE[] = "device identification";

} // namespace

VorlatDeviceIdentifier::VorlatDeviceIdentifier(QList<cvsw::vorlat::ProductTypeId> supportedProductTypes)
    : supportedProductTypes_(std::move(supportedProductTypes))
    , controlCentre_(std::make_shared<cvsw::vorlat::ControlCentre>())
    // As often as a nested wait wakes on its own, so that a reply is taken within a slice.
    , pump_(NESTED_WAIT_SLICE_MS, EventPump<int>::Take::EVERY_EVENT) {
    registerHandler<HardwareVersionCommand>();
    registerHandler<ProductTypeCommand>();
    registerHandler<UserVerificationCodeCommand>();
    registerHandler<SerialNumberCommand>();
    registerHandler<SoftwareVersionCommand>();
}

// A registered command must also be requested, by sendCmds or the product-type state. Otherwise
// its flag stays false without a reply, and the run uses up its resends and ends in ERROR.
template <typename Cmd> void VorlatDeviceIdentifier::registerHandler() {
    controlCentre_->setHandler<Cmd>([this](std::unique_ptr<Cmd>&& reply) { handle(std::move(reply)); });
    handledCommands_.insert({Cmd::GROUP, Cmd::ID}, false);
}

std::optional<DeviceIdentity> VorlatDeviceIdentifier::identifyDevice(VorlatConnection& connection) {
    // An event processed while this waits may ask again; a second run would reset the first one's state.
    if (!run_.begin([] { qWarning() << "Attempt to start while busy"; }))
        return std::nullopt;
    // A callback run in the wait may release the caller's last owner of the connection.
    auto const keepAlive = connection.weak_from_this().lock();
    connection.addControlCentre(controlCentre_);
    start();
    // Polling comes first, so a request queued by poll leaves in the same step, and a reply taken
    // in by process is seen by the next poll.
    auto const step = [this, &connection] {
        poll();
        connection.process();
    };
    auto const fail = [this] {
        transitionToState(StateId::ERROR);
    };
    pump_.arm(step, [](int) {}, fail);
    // The first request goes out at once rather than a poll later.
    failing_on_exception(WHERE, step, fail);
    // A silent device is given up long before the limit: the first wait and three resends take 4 x
    // 251 ms, about 1 s. A product type that answers late adds a fifth wait, about 1.3 s in all.
    bool const ended = wait_in_slices([this] { return !isRunning(); }, IDENTIFICATION_LIMIT_MS);
    // The step holds a reference to the caller's connection, so the pump has to stop before this
    // method returns.
    pump_.stop();
    if (!ended) {
        qWarning() << "Device identification did not end in time, giving up";
        transitionToState(StateId::ERROR);
    }
    connection.removeControlCentre(controlCentre_);
    run_.end();
    if (!hasCompletedSuccessfully())
        return std::nullopt;
    return identity_;
}

void VorlatDeviceIdentifier::start() {
    replyWait_.refill();
    identity_ = {};
    state_ = StateId::ISSUE_PRODUCT_TYPE;
    // Only the values are reset; the keys stay, since allCommandsHandled counts on an entry for
    // each registered command.
    for (auto& handled : handledCommands_)
        handled = false;
}

void VorlatDeviceIdentifier::poll() {
    switch (state_) {
    case StateId::ISSUE_PRODUCT_TYPE:
        // The flag can already be set on a resend, when a late reply came in between awaitReplies
        // choosing to resend and this poll. Then nothing is sent and the next poll moves on.
        if (!isFlagged<ProductTypeCommand>())
            queueRequest<ProductTypeCommand>();
        replyWait_.restart();
        transitionToState(StateId::WAIT_FOR_PRODUCT_TYPE_INF);
        break;
    case StateId::WAIT_FOR_PRODUCT_TYPE_INF:
        awaitReplies(isFlagged<ProductTypeCommand>(), StateId::ISSUE_COMMANDS, StateId::ISSUE_PRODUCT_TYPE);
        break;
    case StateId::ISSUE_COMMANDS:
        sendCmds();
        replyWait_.restart();
        transitionToState(StateId::WAIT_FOR_INFS);
        break;
    case StateId::WAIT_FOR_INFS:
        awaitReplies(allCommandsHandled(), StateId::COMPLETE, StateId::ISSUE_COMMANDS);
        break;
    case StateId::IDLE:
    case StateId::COMPLETE:
    case StateId::ERROR:
        break;
    }
}

bool VorlatDeviceIdentifier::isRunning() const {
    // Relies on the numeric order of StateId: 1 to 4 are the working states, and a new one must be
    // numbered among them.
    return state_ >= StateId::ISSUE_PRODUCT_TYPE && state_ <= StateId::WAIT_FOR_INFS;
}

bool VorlatDeviceIdentifier::hasCompletedSuccessfully() const {
    return state_ == StateId::COMPLETE;
}

template <typename Cmd> void VorlatDeviceIdentifier::queueRequest() {
    qDebug() << "Queuing" << Cmd::NAME;
    cvsw::vorlat::ControlCentre::Message request;
    cvsw::EndianInserter out(request);
    encode_command(Cmd{}, out);
    controlCentre_->queueMessage(std::move(request));
}

// On a resend only the unanswered commands go out again: if just the serial number is missing, one
// request is queued, not four.
void VorlatDeviceIdentifier::sendCmds() {
    if (!isFlagged<HardwareVersionCommand>())
        queueRequest<HardwareVersionCommand>();
    if (!isFlagged<UserVerificationCodeCommand>())
        queueRequest<UserVerificationCodeCommand>();
    if (!isFlagged<SerialNumberCommand>())
        queueRequest<SerialNumberCommand>();
    if (!isFlagged<SoftwareVersionCommand>())
        queueRequest<SoftwareVersionCommand>();
}

// A reply counts even when the wait has expired, because handled is checked first. The budget is
// shared: if the product type took two resends, the command phase has one left, and its second
// expiry ends in ERROR.
void VorlatDeviceIdentifier::awaitReplies(bool handled, StateId next, StateId resend) {
    if (handled) {
        transitionToState(next);
        return;
    }
    if (!replyWait_.hasExpired())
        return;
    if (!replyWait_.takeResend()) {
        transitionToState(StateId::ERROR);
        return;
    }
    transitionToState(resend);
}

bool VorlatDeviceIdentifier::allCommandsHandled() const {
    return std::all_of(handledCommands_.cbegin(), handledCommands_.cend(),
                       [](bool handled) { return handled; });
}

template <typename Cmd> void VorlatDeviceIdentifier::reportCommandHandled() {
    handledCommands_.insert({Cmd::GROUP, Cmd::ID}, true);
}

template <typename Cmd> bool VorlatDeviceIdentifier::isFlagged() const {
    return handledCommands_.value({Cmd::GROUP, Cmd::ID}, false);
}

void VorlatDeviceIdentifier::transitionToState(StateId next) {
    log_transition(to_cstr(state_), to_cstr(next));
    state_ = next;
}

void VorlatDeviceIdentifier::handle(std::unique_ptr<ProductTypeCommand>&& reply) {
    if (reply->mode != Mode::INF)
        return;
    // An unsupported type leaves the flag unset, so the request is repeated until the budget is
    // gone and the run fails.
    if (!supportedProductTypes_.contains(reply->productType)) {
        qDebug() << "Received unexpected device product type" << cvsw::vorlat::to_cstr(reply->productType);
        return;
    }
    reportCommandHandled<ProductTypeCommand>();
    identity_.productType = reply->productType;
    qDebug() << "Received device product type" << cvsw::vorlat::to_cstr(reply->productType);
}

void VorlatDeviceIdentifier::handle(std::unique_ptr<HardwareVersionCommand>&& reply) {
    // Anything but INF, an error included, is ignored here, so the command is asked again when the
    // wait expires.
    if (reply->mode != Mode::INF)
        return;
    reportCommandHandled<HardwareVersionCommand>();
    identity_.hardwareVersion = reply->hardwareVersion;
    qDebug() << "Received device hardware version" << unsigned(reply->hardwareVersion);
}

void VorlatDeviceIdentifier::handle(std::unique_ptr<UserVerificationCodeCommand>&& reply) {
    // The code is optional: a device that refuses it in any way is identified without one.
    if (reply->mode == Mode::ERR) {
        reportCommandHandled<UserVerificationCodeCommand>();
        qDebug().noquote()
            << QStringLiteral("Received error %1 for user verification code").arg(to_cstr(reply->errorCode));
        return;
    }
    if (reply->mode != Mode::INF)
        return;
    reportCommandHandled<UserVerificationCodeCommand>();
    identity_.userVerificationCode = reply->userVerificationCode;
    // Padded to five digits for the log only: 42 is shown as 00042.
    qDebug() << "Received device user verification code"
             << QStringLiteral("%1").arg(reply->userVerificationCode, 5, 10, QLatin1Char('0'));
}

void VorlatDeviceIdentifier::handle(std::unique_ptr<SerialNumberCommand>&& reply) {
    // Just this one error counts as an answer. Other errors fall through to the mode check, are
    // ignored and lead to a resend.
    if (reply->mode == Mode::ERR && reply->errorCode == ErrorCode::UNAUTHORISED) {
        reportCommandHandled<SerialNumberCommand>();
        qDebug().noquote()
            << QStringLiteral("Received error %1 for serial number").arg(to_cstr(reply->errorCode));
        qDebug() << "The current user does not have permission to request the serial number";
        return;
    }
    if (reply->mode != Mode::INF)
        return;
    reportCommandHandled<SerialNumberCommand>();
    identity_.serialNumber = serial_number_text(*reply);
    qDebug() << "Received device serial number" << *identity_.serialNumber;
}

void VorlatDeviceIdentifier::handle(std::unique_ptr<SoftwareVersionCommand>&& reply) {
    if (reply->mode != Mode::INF)
        return;
    reportCommandHandled<SoftwareVersionCommand>();
    identity_.softwareVersion = Version{reply->major, reply->minor, reply->patch};
    qDebug() << "Received device SW version" << to_string(*identity_.softwareVersion);
}

char const* to_cstr(VorlatDeviceIdentifier::StateId state) {
    // Indexed by the enumerator's value, so the order must follow StateId: WAIT_FOR_INFS is 4 and
    // picks the fifth name.
    static constexpr std::array<char const*, 7> NAMES{
        "IDLE",           "ISSUE_PRODUCT_TYPE", "WAIT_FOR_PRODUCT_TYPE_INF",
        "ISSUE_COMMANDS", "WAIT_FOR_INFS",      "COMPLETE",
        "ERROR"};
    return state_name(NAMES, static_cast<int>(state));
}

} // namespace fwup
