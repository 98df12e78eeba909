#include "tests/support/emulated_control_pod.h"

#include "cvsw/v2/byte_order.h"
#include "cvsw/vorlat/control/device_information_commands.h"
#include "cvsw/vorlat/control/product_type_command.h"
#include "cvsw/vorlat/control/readiness_commands.h"

namespace cvu::test {

namespace {

using namespace cvsw::vorlat::control;
using Bytes = EmulatedControlPod::Bytes;

Bytes encoded(CommandRecord const& header) {
    Bytes bytes;
    cvsw::EndianInserter out(bytes);
    put_record_header(header, out);
    return bytes;
}

template <typename Cmd> Bytes encoded(Cmd const& command) {
    Bytes bytes;
    cvsw::EndianInserter out(bytes);
    encode_command(command, out);
    return bytes;
}

Bytes error_reply(Bytes const& request, ErrorCode code) {
    CommandRecord reply;
    reply.mode = Mode::ERR;
    reply.id = cvsw::v2::load_big_endian<std::uint16_t>(request.data() + 1);
    reply.errorCode = code;
    reply.requestMode = mode_of_header(request[0]);
    return encoded(reply);
}

// A read-only value: a GET is answered in INF with the fields fill sets; other modes are refused.
template <typename Cmd> auto read_only(std::function<void(Cmd&)> fill) {
    return [fill](Bytes const& request) -> std::optional<Bytes> {
        cvsw::BigEndianByteExtractor in(request.data() + HEADER_SIZE, request.size() - HEADER_SIZE);
        auto const decoded = decode_command<Cmd>(in, mode_of_header(request[0]));
        if (!decoded)
            return error_reply(request, ErrorCode::LENGTH);
        if (decoded->mode != Mode::GET)
            return error_reply(request, ErrorCode::UNSUPPORTED_OPERATION);
        Cmd reply;
        reply.mode = Mode::INF;
        fill(reply);
        return encoded(reply);
    };
}

// Counts one answer off a not-ready budget; true while the value is still not ready.
bool still_not_ready(unsigned& answersLeft) {
    if (answersLeft == 0)
        return false;
    --answersLeft;
    return true;
}

} // namespace

EmulatedControlPod::EmulatedControlPod(Firmware firmware)
    : firmware_(firmware) {
    clock_.start();
    // One entry per command. The login commands and the installation commands join this table as
    // the pod learns them; the commands that need a login answer UNAUTHORISED without one.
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
                                       reply.productModel = still_not_ready(productModelNotReady_)
                                                                ? ProductModelCommand::NOT_YET_KNOWN
                                                                : identity_.productModel;
                                   })}},
        {UpgradeableComponentValidityCommand::ID,
         {true, read_only<UpgradeableComponentValidityCommand>([this](auto& reply) {
              reply.complete = !still_not_ready(validityIncomplete_);
              reply.validFlags = identity_.validFlags;
              reply.validMask = identity_.validMask;
          })}},
    };
}

cvsw::vorlat::ProductTypeId EmulatedControlPod::productType() const {
    if (reportedProductType_)
        return *reportedProductType_;
    return firmware_ == Firmware::APPLICATION ? cvsw::vorlat::product_type::PELLAM_CONTROL_POD
                                              : cvsw::vorlat::product_type::PELLAM_CONTROL_POD_BOOTLOADER;
}

void EmulatedControlPod::receive(Bytes const& message) {
    if (message.size() < HEADER_SIZE || group_of_header(message[0]) != COMMAND_GROUP)
        return;
    auto const id = cvsw::v2::load_big_endian<std::uint16_t>(message.data() + 1);
    received_.push_back({clock_.elapsed(), mode_of_header(message[0]), id, message});
    if (requestsToDrop_ > 0) {
        --requestsToDrop_;
        return;
    }
    if (std::optional<Bytes> reply = answer(message))
        replies_.push_back({clock_.elapsed() + replyDelayMs_, std::move(*reply)});
}

std::optional<Bytes> EmulatedControlPod::answer(Bytes const& request) {
    if (silent_)
        return std::nullopt;
    auto const id = cvsw::v2::load_big_endian<std::uint16_t>(request.data() + 1);
    if (auto const raw = rawReplies_.find(id); raw != rawReplies_.end())
        return raw->second;
    if (auto const error = errors_.find(id); error != errors_.end())
        return error_reply(request, error->second);
    auto const entry = handlers_.find(id);
    if (entry == handlers_.end())
        return error_reply(request, ErrorCode::UNHANDLED);
    if (entry->second.needsLogin && !loggedIn_)
        return error_reply(request, ErrorCode::UNAUTHORISED);
    return entry->second.answer(request);
}

std::optional<Bytes> EmulatedControlPod::takeReply() {
    if (replies_.empty() || replies_.front().dueMs > clock_.elapsed())
        return std::nullopt;
    Bytes reply = std::move(replies_.front().message);
    replies_.pop_front();
    return reply;
}

std::vector<qint64> EmulatedControlPod::receivedTimes(std::uint16_t commandId) const {
    std::vector<qint64> times;
    for (auto const& command : received_)
        if (command.id == commandId)
            times.push_back(command.atMs);
    return times;
}

} // namespace cvu::test
