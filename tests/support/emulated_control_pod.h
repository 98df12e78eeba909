#pragma once

#include "cvsw/vorlat/control/control_types.h"
#include "cvsw/vorlat/control/product_type_id.h"

#include <QElapsedTimer>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace cvu::test {

// The control pod of an emulated Pellam detector, without any transport: it takes the control messages
// a centre sends, decodes them with the product's command classes, answers from a table of command
// handlers and hands the replies out when their delay has passed. Whoever carries the frames (a pump
// on a control centre, a fake HID device) calls receive and takeReply.
class EmulatedControlPod {
public:
    using Bytes = std::vector<std::uint8_t>;

    enum class Firmware { APPLICATION, BOOTLOADER };

    // What the pod reports; tests change it freely.
    struct Identity {
        std::uint8_t softwareMajor = 6;
        std::uint8_t softwareMinor = 1;
        std::uint8_t softwarePatch = 2;
        std::uint16_t softwareBuild = 7;
        std::uint8_t hardwareRevision = 3;
        std::uint32_t userVerificationCode = 4242;
        std::array<std::uint8_t, 16> serialNumber{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                                  0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
        std::uint8_t productModel = 20;
        std::uint32_t validFlags = 0b111;
        std::uint32_t validMask = 0b111;
        std::uint32_t unlockFlags = 0b1010;
        std::uint32_t unlockMask = 0b1111;
    };

    struct ReceivedCommand {
        qint64 atMs; // on the pod's clock
        cvsw::vorlat::control::Mode mode;
        std::uint16_t id;
        Bytes message;
    };

    explicit EmulatedControlPod(Firmware firmware = Firmware::APPLICATION);

    Identity& identity() { return identity_; }
    void setFirmware(Firmware firmware) { firmware_ = firmware; }
    Firmware firmware() const { return firmware_; }
    // Reports this product type whatever it runs: a unit other than the pod, such as the one behind
    // the pod's tunnel.
    void reportProductType(cvsw::vorlat::ProductTypeId productType) { reportedProductType_ = productType; }
    cvsw::vorlat::ProductTypeId productType() const;
    // The next n product-model answers say "not known yet" (0).
    void setProductModelNotReadyFor(unsigned answers) { productModelNotReady_ = answers; }
    // The next n validity answers say "check incomplete".
    void setValidityIncompleteFor(unsigned answers) { validityIncomplete_ = answers; }

    // Login. The pod hands out session data and accepts a login whose response is SHA-256 of that data
    // followed by the OPERATOR password of its product type from the key material.
    void setOperatorLoggedIn(bool loggedIn);
    bool operatorLoggedIn() const;
    std::uint8_t loggedInUsers() const { return loggedInUsers_; }
    void setSessionData(Bytes data) { sessionData_ = std::move(data); }
    Bytes const& sessionData() const { return sessionData_; }
    // The hash algorithm the status and the session replies name (1, SHA-256, by default).
    void setStatusHashAlgorithm(std::uint8_t algorithm) { statusHashAlgorithm_ = algorithm; }
    void setSessionHashAlgorithm(std::uint8_t algorithm) { sessionHashAlgorithm_ = algorithm; }

    // Fault knobs.
    void setSilent(bool silent) { silent_ = silent; }
    // Takes requests of this command and never answers them.
    void neverAnswer(std::uint16_t commandId) { unanswered_.insert(commandId); }
    // Refuses the next `times` requests of a command (all of them by default) with this error.
    void answerError(std::uint16_t commandId, cvsw::vorlat::control::ErrorCode code,
                     unsigned times = std::numeric_limits<unsigned>::max()) {
        errors_[commandId] = {code, times};
    }
    // Answers a command with exactly these bytes (a short body, a reply in another mode).
    void answerWith(std::uint16_t commandId, Bytes reply) { rawReplies_[commandId] = std::move(reply); }
    void setReplyDelayMs(qint64 delayMs) { replyDelayMs_ = delayMs; }
    void dropFirstRequests(unsigned count) { requestsToDrop_ = count; }

    // Transport side.
    void receive(Bytes const& message);
    std::optional<Bytes> takeReply();

    std::vector<ReceivedCommand> const& received() const { return received_; }
    std::vector<qint64> receivedTimes(std::uint16_t commandId) const;
    qint64 elapsedMs() const { return clock_.elapsed(); }

private:
    // Gives the reply to a well-formed request, or nothing to stay silent.
    using Handler = std::function<std::optional<Bytes>(Bytes const& request)>;
    struct Entry {
        bool needsLogin;
        Handler answer;
    };
    struct PendingReply {
        qint64 dueMs;
        Bytes message;
    };

    std::optional<Bytes> answer(Bytes const& request);
    void addLoginHandlers();
    Bytes operatorPassword() const;

    std::map<std::uint16_t, Entry> handlers_;
    Identity identity_;
    Firmware firmware_;
    std::optional<cvsw::vorlat::ProductTypeId> reportedProductType_;
    unsigned productModelNotReady_ = 0;
    unsigned validityIncomplete_ = 0;
    std::uint8_t loggedInUsers_ = 0;
    std::uint8_t statusHashAlgorithm_ = 1;
    std::uint8_t sessionHashAlgorithm_ = 1;
    Bytes sessionData_;
    std::uint8_t lastSessionId_ = 0;
    std::optional<std::uint8_t> openSession_;
    std::set<std::uint16_t> unanswered_;
    bool silent_ = false;
    struct InjectedError {
        cvsw::vorlat::control::ErrorCode code;
        unsigned timesLeft;
    };
    std::map<std::uint16_t, InjectedError> errors_;
    std::map<std::uint16_t, Bytes> rawReplies_;
    qint64 replyDelayMs_ = 0;
    unsigned requestsToDrop_ = 0;
    std::deque<PendingReply> replies_;
    std::vector<ReceivedCommand> received_;
    QElapsedTimer clock_;
};

} // namespace cvu::test
