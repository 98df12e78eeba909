#pragma once

#include "cvsw/vorlat/control/control_types.h"
#include "cvsw/vorlat/control/file_transfer_commands.h"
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
#include <utility>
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
    // The next `count` requests of this command are lost on their way: the unit neither acts on them nor
    // answers.
    void loseRequests(std::uint16_t commandId, unsigned count) { requestsLost_[commandId] = count; }
    // Refuses the next `times` requests of a command (all of them by default) with this error.
    void answerError(std::uint16_t commandId, cvsw::vorlat::control::ErrorCode code,
                     unsigned times = std::numeric_limits<unsigned>::max())
    {
        errors_[commandId] = {code, times};
    }
    // Answers a command with exactly these bytes (a short body, a reply in another mode).
    void answerWith(std::uint16_t commandId, Bytes reply) { rawReplies_[commandId] = std::move(reply); }
    void setReplyDelayMs(qint64 delayMs) { replyDelayMs_ = delayMs; }
    // Sends the answer to this command twice.
    void answerTwice(std::uint16_t commandId) { answeredTwice_.insert(commandId); }
    void dropFirstRequests(unsigned count) { requestsToDrop_ = count; }
    // Takes the next `count` requests but loses their answers, as a link that drops replies.
    void loseReplies(unsigned count) { repliesToLose_ = count; }
    // Takes every request of this command in this mode and loses its answer.
    void loseEveryAnswerTo(std::uint16_t commandId, cvsw::vorlat::control::Mode mode)
    {
        answersLost_.insert({commandId, mode});
    }

    // Installation. The unit keeps files by file id in the slots its firmware offers: it owns the offset
    // (a GET tells how much of a pending file it holds, a SET must carry exactly that offset, a zero-length
    // SET completes the file), and pending files survive a reset. Putting from offset 0 starts a file
    // afresh.
    struct StoredFile {
        Bytes bytes;
        bool complete = false;
    };
    using FileId = std::uint16_t;
    void setFileSlots(Firmware firmware, std::set<FileId> ids) { fileSlots_[firmware] = std::move(ids); }
    std::map<FileId, StoredFile> const& storedFiles() const { return files_; }
    std::optional<StoredFile> storedFile(FileId id) const;
    // As if a put had got this far (or completed) before.
    void holdFile(FileId id, Bytes bytes, bool complete = false)
    {
        files_[id] = {std::move(bytes), complete};
    }
    // The files whose completion lets a reset from the bootloader start the application and install the
    // new firmware version.
    void setFilesForNewFirmware(std::set<FileId> files) { filesForNewFirmware_ = std::move(files); }
    // The software version the unit reports once it has restarted with complete new files.
    void setNewFirmwareVersion(std::uint8_t major, std::uint8_t minor, std::uint8_t patch);
    std::optional<std::array<std::uint8_t, 3>> const& newFirmwareVersion() const
    {
        return newFirmwareVersion_;
    }
    // Called once a reset has been answered, with the firmware the unit restarts in; the transport leaves
    // and comes back from here.
    void setResetHandler(std::function<void(Firmware)> handler) { resetHandler_ = std::move(handler); }
    // The unit answers nothing for this long after a reset, as while it restarts.
    void setRestartSilenceMs(qint64 milliseconds) { restartSilenceMs_ = milliseconds; }
    int resetCount() const { return resetCount_; }
    bool upgradeIndicated() const { return upgradeIndicated_; }
    std::optional<std::uint8_t> storedSettingsRecordMajor() const { return storedSettingsMajor_; }

    // Installation fault knobs.
    // Acknowledges `count` data chunks, after the first `skipFirst` and then one in every `every`, with an
    // offset `delta` off the one it now holds; a lower one also drops the bytes above it, as a unit that
    // lost them.
    void acknowledgeOffsetOff(std::int64_t delta, unsigned count = 1, unsigned skipFirst = 0,
                              unsigned every = 1);
    // Acknowledges one data chunk, after the first `skipFirst`, as taken whole, then forgets its last
    // `bytes` bytes, as a unit that lost them after it answered.
    void forgetAfterAcknowledging(std::size_t bytes, unsigned skipFirst = 0)
    {
        forgetFault_ = {bytes, skipFirst};
    }
    // Answers the completing chunk with the file's size instead of 0.
    void setCompletionAcknowledgesSize(bool size) { completionAcknowledgesSize_ = size; }
    void setUpgradeAllowed(bool allowed) { upgradeAllowed_ = allowed; }
    // Allows the upgrade at the first `queries` questions only, as a battery that runs low meanwhile.
    void refuseUpgradeAfter(unsigned queries) { upgradeQueriesAllowed_ = queries; }
    // The next n indication SETs report the state opposite to the one asked for.
    void reportWrongIndicationFor(unsigned answers) { wrongIndications_ = answers; }
    void setSettingsStoreSupported(bool supported) { settingsStoreSupported_ = supported; }
    // The statuses the store reports, the SET's answer first and then one per GET; the last one repeats.
    void setSettingsStoreStatuses(std::vector<std::uint8_t> statuses)
    {
        settingsStatuses_ = std::move(statuses);
    }
    // A reset into the application leaves the unit in its bootloader.
    void setStaysInBootloaderAfterReset(bool stays) { staysInBootloader_ = stays; }

    // Transport side.
    void receive(Bytes const& message);
    std::optional<Bytes> takeReply();
    // How long until the next reply is due; nothing when none waits.
    std::optional<qint64> msUntilNextReply() const;

    std::vector<ReceivedCommand> const& received() const { return received_; }
    std::vector<qint64> receivedTimes(std::uint16_t commandId) const;
    qint64 elapsedMs() const { return clock_.elapsed(); }

private:
    // Gives the reply to a well-formed request, or nothing to stay silent.
    using Handler = std::function<std::optional<Bytes>(Bytes const& request)>;
    struct Entry {
        bool needsLogin;
        Handler answer;
        // Whether the running firmware knows the command; always when empty.
        std::function<bool()> offered = {};
    };
    struct PendingReply {
        qint64 dueMs;
        Bytes message;
    };

    std::optional<Bytes> answer(Bytes const& request);
    void addLoginHandlers();
    void addInstallationHandlers();
    std::optional<Bytes> putFile(cvsw::vorlat::control::FilePutLpdChunkCommand const& request,
                                 Bytes const& raw);
    void reset(Firmware target);
    bool newFirmwareComplete() const;
    Bytes operatorPassword() const;

    std::map<std::uint16_t, Entry> handlers_;
    Identity identity_;
    Firmware firmware_;
    std::optional<cvsw::vorlat::ProductTypeId> reportedProductType_;
    unsigned productModelNotReady_ = 0;
    unsigned validityIncomplete_ = 0;
    std::uint8_t loggedInUsers_ = 0;
    std::map<Firmware, std::set<FileId>> fileSlots_;
    std::map<FileId, StoredFile> files_;
    std::set<FileId> filesForNewFirmware_;
    std::optional<std::array<std::uint8_t, 3>> newFirmwareVersion_;
    std::function<void(Firmware)> resetHandler_;
    qint64 restartSilenceMs_ = 0;
    qint64 silentUntilMs_ = -1;
    int resetCount_ = 0;
    bool upgradeAllowed_ = true;
    std::optional<unsigned> upgradeQueriesAllowed_;
    bool upgradeIndicated_ = false;
    unsigned wrongIndications_ = 0;
    bool settingsStoreSupported_ = true;
    std::vector<std::uint8_t> settingsStatuses_;
    std::size_t settingsStatusIndex_ = 0;
    std::optional<std::uint8_t> storedSettingsMajor_;
    bool staysInBootloader_ = false;
    bool completionAcknowledgesSize_ = false;
    struct OffsetFault {
        std::int64_t delta = 0;
        unsigned count = 0;
        unsigned skipFirst = 0;
        unsigned every = 1;
        unsigned seen = 0;
    };
    OffsetFault offsetFault_;
    struct ForgetFault {
        std::size_t bytes = 0;
        unsigned skipFirst = 0;
    };
    ForgetFault forgetFault_;
    std::uint8_t statusHashAlgorithm_ = 1;
    std::uint8_t sessionHashAlgorithm_ = 1;
    Bytes sessionData_;
    std::uint8_t lastSessionId_ = 0;
    std::optional<std::uint8_t> openSession_;
    std::set<std::uint16_t> unanswered_;
    std::set<std::uint16_t> answeredTwice_;
    std::set<std::pair<std::uint16_t, cvsw::vorlat::control::Mode>> answersLost_;
    bool silent_ = false;
    struct InjectedError {
        cvsw::vorlat::control::ErrorCode code;
        unsigned timesLeft;
    };
    std::map<std::uint16_t, InjectedError> errors_;
    std::map<std::uint16_t, Bytes> rawReplies_;
    qint64 replyDelayMs_ = 0;
    unsigned requestsToDrop_ = 0;
    std::map<std::uint16_t, unsigned> requestsLost_;
    unsigned repliesToLose_ = 0;
    std::deque<PendingReply> replies_;
    std::vector<ReceivedCommand> received_;
    QElapsedTimer clock_;
};

} // namespace cvu::test
