/*
 * Emulates a control pod at the level of single command messages. receive() logs a command and
 * works out its answer at once through answer(), which applies the configured faults and then
 * looks up a handler by command id. The reply waits in a queue with a due time until the caller
 * collects it with takeReply(), so the caller has to poll. The handlers share the pod's identity
 * and login state, and those marked as needing a login answer only while the operator's bit is
 * set.
 */
#include "tests/support/emulated_control_pod.h"

#include "cvsw/security/key_material.h"
#include "cvsw/v2/byte_order.h"
#include "cvsw/vorlat/control/device_information_commands.h"
#include "cvsw/vorlat/control/feature_unlocks_command.h"
#include "cvsw/vorlat/control/login_commands.h"
#include "cvsw/vorlat/control/product_type_command.h"
#include "cvsw/vorlat/control/readiness_commands.h"
#include "tests/support/emulated_replies.h"

#include <QByteArray>
#include <QCryptographicHash>

namespace cvu::test {

namespace {

using namespace cvsw::vorlat::control;
using namespace emulated;

} // namespace

EmulatedControlPod::EmulatedControlPod(Firmware firmware)
    : firmware_(firmware)
    , sessionData_{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
                   0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF}
{
    // The log, the due times and the silent period are all measured on this clock, so it has to
    // run before the first message arrives.
    clock_.start();
    // One entry per command. The installation commands join this table as the pod learns them; the
    // commands that need a login answer UNAUTHORISED without one.
    handlers_ = {
        {ProductTypeCommand::ID,
         {false, read_only<ProductTypeCommand>([this](auto& reply) { reply.productType = productType(); })}},
        {SoftwareVersionCommand::ID, {false, read_only<SoftwareVersionCommand>([this](auto& reply) {
                                          reply.major = identity_.softwareMajor;
                                          reply.minor = identity_.softwareMinor;
                                          reply.patch = identity_.softwarePatch;
                                          reply.build = identity_.softwareBuild;
                                      })}},
        {HardwareVersionCommand::ID, {false, read_only<HardwareVersionCommand>([this](auto& reply) {
                                          reply.hardwareVersion = identity_.hardwareRevision;
                                      })}},
        {UserVerificationCodeCommand::ID, {false, read_only<UserVerificationCodeCommand>([this](auto& reply) {
                                               reply.userVerificationCode = identity_.userVerificationCode;
                                           })}},
        {SerialNumberCommand::ID, {false, read_only<SerialNumberCommand>([this](auto& reply) {
                                       reply.serialNumber = identity_.serialNumber;
                                   })}},
        {ProductModelCommand::ID, {false, read_only<ProductModelCommand>([this](auto& reply) {
                                       // A model that is not ready is reported in a normal reply
                                       // with the value NOT_YET_KNOWN, not as an error.
                                       reply.productModel = still_not_ready(productModelNotReady_)
                                                                ? ProductModelCommand::NOT_YET_KNOWN
                                                                : identity_.productModel;
                                   })}},
        {UpgradeableComponentValidityCommand::ID,
         {true, read_only<UpgradeableComponentValidityCommand>([this](auto& reply) {
              // Flags and mask are filled in even while the reply is marked incomplete, so a
              // reader has to look at `complete` first.
              reply.complete = !still_not_ready(validityIncomplete_);
              reply.validFlags = identity_.validFlags;
              reply.validMask = identity_.validMask;
          })}},
        {FeatureUnlocksCommand::ID, {false, read_only<FeatureUnlocksCommand>([this](auto& reply) {
                                         reply.unlockFlags = identity_.unlockFlags;
                                         reply.unlockMask = identity_.unlockMask;
                                     })}},
    };
    // These add to the table by id and so must follow the assignment above, which replaces the
    // whole map.
    addLoginHandlers();
    addInstallationHandlers();
}

// A login takes two steps: the session command hands out an id and session data, then the login
// command must return that id with the SHA-256 of the data followed by the password. None of these
// commands needs a login itself, or nobody could obtain one.
void EmulatedControlPod::addLoginHandlers()
{
    using SessionCommand = ByteLoginSessionCommand;
    using LoginCommand = ByteLoginCommand;
    handlers_[UserLoginStatusCommand::ID] = {false, read_only<UserLoginStatusCommand>([this](auto& reply) {
                                                 reply.hashAlgorithm = statusHashAlgorithm_;
                                                 reply.loggedInUsers = loggedInUsers_;
                                             })};
    handlers_[SessionCommand::ID] = {
        false, accepting<SessionCommand>(Mode::GET, [this](SessionCommand const& request, Bytes const& raw) {
            // The login handler below computes SHA-256 and nothing else, so a request for another
            // algorithm is turned down here.
            if (request.hashAlgorithm != HASH_ALGORITHM_SHA256)
                return error_reply(raw, ErrorCode::PARAMETER);
            // The id goes up with each session, so a login that still carries the previous id is
            // refused.
            openSession_ = ++lastSessionId_;
            auto reply = inf_reply<SessionCommand>();
            reply.hashAlgorithm = sessionHashAlgorithm_;
            reply.sessionId = *openSession_;
            reply.sessionData.bytes = sessionData_;
            return encoded(reply);
        })};
    // A session stays open until the next is asked for, so that a login sent again is taken again.
    handlers_[LoginCommand::ID] = {
        false, accepting<LoginCommand>(Mode::SET, [this](LoginCommand const& request, Bytes const& raw) {
            // The order counts: session data first, then the password, with nothing between them.
            // 16 bytes of data and an 8-byte password make 24 bytes to hash.
            QByteArray message(reinterpret_cast<char const*>(sessionData_.data()),
                               static_cast<qsizetype>(sessionData_.size()));
            auto const password = operatorPassword();
            message.append(reinterpret_cast<char const*>(password.data()),
                           static_cast<qsizetype>(password.size()));
            auto const expected = QCryptographicHash::hash(message, QCryptographicHash::Sha256);
            // The empty password is ruled out first; otherwise the hash of the session data alone
            // would be accepted on a unit that takes no login. Before the first session
            // openSession_ is empty and equals no id.
            bool const accepted = !password.empty() && openSession_ == request.sessionId &&
                                  request.user == UserRole::OPERATOR &&
                                  request.response.bytes == Bytes(expected.begin(), expected.end());
            if (!accepted)
                return error_reply(raw, ErrorCode::UNAUTHORISED);
            // Added to the mask, so users who are already logged in stay so.
            loggedInUsers_ |= user_mask(request.user);
            auto reply = inf_reply<LoginCommand>();
            reply.sessionId = request.sessionId;
            reply.user = request.user;
            reply.response = request.response;
            return encoded(reply);
        })};
    handlers_[UserLogoutCommand::ID] = {
        false,
        accepting<UserLogoutCommand>(Mode::SET, [this](UserLogoutCommand const& request, Bytes const&) {
            // The request carries a mask: with 0b101 logged in and 0b001 sent, 0b100 remains.
            // Naming a user who is not logged in changes nothing.
            loggedInUsers_ = static_cast<std::uint8_t>(loggedInUsers_ & ~request.users);
            return encoded(inf_reply<UserLogoutCommand>());
        })};
}

// Sets or clears the operator's bit directly, without a session or password, and leaves the other
// users' bits alone.
void EmulatedControlPod::setOperatorLoggedIn(bool loggedIn)
{
    auto const operatorBit = user_mask(UserRole::OPERATOR);
    loggedInUsers_ =
        static_cast<std::uint8_t>(loggedIn ? loggedInUsers_ | operatorBit : loggedInUsers_ & ~operatorBit);
}

bool EmulatedControlPod::operatorLoggedIn() const
{
    return (loggedInUsers_ & user_mask(UserRole::OPERATOR)) != 0;
}

// The same key material the program reads; a unit without a password of its own takes no login.
EmulatedControlPod::Bytes EmulatedControlPod::operatorPassword() const
{
    using cvsw::security::KeyMaterialId;
    // Indexed by the product model less one, so the order must follow the model numbers.
    static constexpr KeyMaterialId OSTREL_MODELS[] = {
        KeyMaterialId::OSTREL_MODEL_1_OPERATOR_PASSWORD,
        KeyMaterialId::OSTREL_MODEL_2_OPERATOR_PASSWORD,
        KeyMaterialId::OSTREL_MODEL_3_OPERATOR_PASSWORD,
        KeyMaterialId::OSTREL_MODEL_4_OPERATOR_PASSWORD,
    };
    // Stays empty for a product type without a case and for a gateway model out of range. The
    // password is then empty too, which the login handler refuses.
    std::optional<KeyMaterialId> id;
    switch (productType()) {
    case cvsw::vorlat::product_type::PELLAM_CONTROL_POD:
        id = KeyMaterialId::PELLAM_CONTROL_POD_OPERATOR_PASSWORD;
        break;
    case cvsw::vorlat::product_type::PELLAM_CONTROL_POD_BOOTLOADER:
        id = KeyMaterialId::PELLAM_CONTROL_POD_BOOTLOADER_OPERATOR_PASSWORD;
        break;
    case cvsw::vorlat::product_type::NORDIC_BLUETOOTH_LE_GATEWAY:
        // Models count from 1: 1 takes index 0 and 4 takes index 3, while 0 and 5 get no password.
        if (identity_.productModel >= 1 && identity_.productModel <= std::size(OSTREL_MODELS))
            id = OSTREL_MODELS[identity_.productModel - 1];
        break;
    }
    if (!id)
        return {};
    auto const password = cvsw::security::key_material(*id);
    return Bytes(password.begin(), password.end());
}

// A type set explicitly wins over the one that follows from the firmware. operatorPassword() asks
// here as well, so it also changes which password is expected.
cvsw::vorlat::ProductTypeId EmulatedControlPod::productType() const
{
    if (reportedProductType_)
        return *reportedProductType_;
    return firmware_ == Firmware::APPLICATION ? cvsw::vorlat::product_type::PELLAM_CONTROL_POD
                                              : cvsw::vorlat::product_type::PELLAM_CONTROL_POD_BOOTLOADER;
}

// The place of each loss matters. Requests dropped before answer() leave the pod's state as it
// was, but a reply lost after it comes from a handler that has already run, so a login can take
// effect although its answer never arrives.
void EmulatedControlPod::receive(Bytes const& message)
{
    // The size is tested first, since the header byte and the id are read next. Messages that fail
    // here are not logged either.
    if (message.size() < HEADER_SIZE || group_of_header(message[0]) != COMMAND_GROUP)
        return;
    // The id is in bytes 1 and 2, high byte first: 0x01 0x02 gives 0x0102.
    auto const id = cvsw::v2::load_big_endian<std::uint16_t>(message.data() + 1);
    // Logged before the losses below, so tests also see the attempts that got no answer.
    received_.push_back({clock_.elapsed(), mode_of_header(message[0]), id, message});
    // This count applies to any id and is used up first; the counts per id are not touched
    // meanwhile.
    if (requestsToDrop_ > 0) {
        --requestsToDrop_;
        return;
    }
    if (auto const lost = requestsLost_.find(id); lost != requestsLost_.end() && lost->second > 0) {
        --lost->second;
        return;
    }
    std::optional<Bytes> reply = answer(message);
    // A request that gets no reply anyway does not use up this count.
    if (reply && repliesToLose_ > 0) {
        --repliesToLose_;
        return;
    }
    // Keyed by id and mode, so the answers to a SET can be lost while a GET of the same id gets
    // through. Nothing is counted down here.
    if (answersLost_.contains({id, mode_of_header(message[0])}))
        return;
    if (reply) {
        // The duplicate is copied before the push below moves the reply away.
        if (answeredTwice_.contains(id))
            replies_.push_back({clock_.elapsed() + replyDelayMs_, *reply});
        replies_.push_back({clock_.elapsed() + replyDelayMs_, std::move(*reply)});
    }
}

// The first check that applies decides: silence, then a raw reply, then a set error, then the
// handler table. A raw reply therefore hides an error set for the same id and leaves its timesLeft
// unchanged.
std::optional<Bytes> EmulatedControlPod::answer(Bytes const& request)
{
    auto const id = cvsw::v2::load_big_endian<std::uint16_t>(request.data() + 1);
    if (silent_ || unanswered_.contains(id) || clock_.elapsed() < silentUntilMs_)
        return std::nullopt;
    if (auto const raw = rawReplies_.find(id); raw != rawReplies_.end())
        return raw->second;
    if (auto const error = errors_.find(id); error != errors_.end() && error->second.timesLeft > 0) {
        // With timesLeft at 2, two requests get the error and the third goes on to the handler.
        --error->second.timesLeft;
        return error_reply(request, error->second.code);
    }
    auto const entry = handlers_.find(id);
    if (entry == handlers_.end())
        return error_reply(request, ErrorCode::UNHANDLED);
    // An empty `offered` counts as offered. This comes before the login check, so a command that
    // is not offered answers UNHANDLED even without a login.
    if (entry->second.offered && !entry->second.offered())
        return error_reply(request, ErrorCode::UNHANDLED);
    if (entry->second.needsLogin && !operatorLoggedIn())
        return error_reply(request, ErrorCode::UNAUTHORISED);
    return entry->second.answer(request);
}

std::optional<Bytes> EmulatedControlPod::takeReply()
{
    // Only the front is examined, so replies leave in the order they were queued: one that is due
    // sooner still waits behind a slower one ahead of it.
    if (replies_.empty() || replies_.front().dueMs > clock_.elapsed())
        return std::nullopt;
    Bytes reply = std::move(replies_.front().message);
    replies_.pop_front();
    return reply;
}

std::optional<qint64> EmulatedControlPod::msUntilNextReply() const
{
    if (replies_.empty())
        return std::nullopt;
    // An overdue reply gives 0, not a negative wait: due at 120 and asked at 150, the result is 0.
    return std::max<qint64>(0, replies_.front().dueMs - clock_.elapsed());
}

std::vector<qint64> EmulatedControlPod::receivedTimes(std::uint16_t commandId) const
{
    std::vector<qint64> times;
    for (auto const& command : received_)
        if (command.id == commandId)
            times.push_back(command.atMs);
    return times;
}

} // namespace cvu::test
