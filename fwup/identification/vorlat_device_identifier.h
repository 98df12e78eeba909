#pragma once

#include "cvsw/vorlat/control/control_types.h"
#include "cvsw/vorlat/control/device_information_commands.h"
#include "cvsw/vorlat/control/product_type_command.h"
#include "cvsw/vorlat/control_centre.h"
#include "fwup/identification/device_identity.h"
#include "fwup/worker/event_pump.h"
#include "fwup/worker/reply_wait.h"
#include "fwup/worker/worker_run.h"

#include <QList>
#include <QMap>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace fwup {

class VorlatConnection;

// Identifies any Vorlat device on an open connection: its product type, which must be one of the
// supported ones, then its hardware version, user verification code, serial number and software
// version. A poll-driven state machine on its own control centre, polled by its pump while
// identifyDevice waits: requests go straight into the centre, replies are flagged as handled, and one
// reply wait and one resend budget serve both phases.
class VorlatDeviceIdentifier {
public:
    enum class StateId : int {
        IDLE = 0,
        ISSUE_PRODUCT_TYPE = 1,
        WAIT_FOR_PRODUCT_TYPE_INF = 2,
        ISSUE_COMMANDS = 3,
        WAIT_FOR_INFS = 4,
        COMPLETE = 5,
        ERROR = 6,
    };

    // A wait expires once this much has passed since its requests were queued.
    static constexpr qint64 REPLY_WAIT_MS = 251;
    // Resends of one identification, across the product-type and the command phase.
    static constexpr int MAX_RESENDS = 3;
    // The state machine ends well before this on its own; the limit only bounds the wait if it does not.
    static constexpr int IDENTIFICATION_LIMIT_MS = 5000;

    explicit VorlatDeviceIdentifier(QList<cvsw::vorlat::ProductTypeId> supportedProductTypes);
    // The reply handlers refer to this object.
    VorlatDeviceIdentifier(VorlatDeviceIdentifier const&) = delete;
    VorlatDeviceIdentifier& operator=(VorlatDeviceIdentifier const&) = delete;

    // Runs a whole identification on the connection, processing the GUI thread's events while it waits.
    // Nothing when the device did not identify itself, or when called again while it runs.
    std::optional<DeviceIdentity> identifyDevice(VorlatConnection& connection);

    // Restarts the identification from the product type, with flags, resends and identity cleared.
    void start();
    void poll();
    bool isRunning() const;
    bool hasCompletedSuccessfully() const;
    StateId state() const { return state_; }
    DeviceIdentity const& identity() const { return identity_; }

private:
    using CommandKey = std::pair<cvsw::vorlat::control::Group, std::uint16_t>;

    template <typename Cmd> void registerHandler();
    template <typename Cmd> void queueRequest();
    void sendCmds();
    // Moves on when every awaited reply was handled, else resends on expiry while the budget lasts.
    void awaitReplies(bool handled, StateId next, StateId resend);
    bool allCommandsHandled() const;
    template <typename Cmd> void reportCommandHandled();
    template <typename Cmd> bool isFlagged() const;
    void transitionToState(StateId next);

    void handle(std::unique_ptr<cvsw::vorlat::control::ProductTypeCommand>&& reply);
    void handle(std::unique_ptr<cvsw::vorlat::control::HardwareVersionCommand>&& reply);
    void handle(std::unique_ptr<cvsw::vorlat::control::UserVerificationCodeCommand>&& reply);
    void handle(std::unique_ptr<cvsw::vorlat::control::SerialNumberCommand>&& reply);
    void handle(std::unique_ptr<cvsw::vorlat::control::SoftwareVersionCommand>&& reply);

    QList<cvsw::vorlat::ProductTypeId> const supportedProductTypes_;
    std::shared_ptr<cvsw::vorlat::ControlCentre> const controlCentre_;
    StateId state_ = StateId::IDLE;
    ReplyWait replyWait_{REPLY_WAIT_MS, MAX_RESENDS};
    QMap<CommandKey, bool> handledCommands_;
    DeviceIdentity identity_;
    // Replies only set flags; the pump paces the polls and the connection's processing.
    EventPump<int> pump_;
    WorkerRun run_;
};

// The enumerator name; "?INVALID_STATE?" out of range.
char const* to_cstr(VorlatDeviceIdentifier::StateId state);

} // namespace fwup
