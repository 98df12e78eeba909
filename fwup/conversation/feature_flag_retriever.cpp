/*
 * Asks a unit for its feature flags and blocks until the exchange has completed or failed.
 * `retrieveFlags` resets the exchange and pumps the connection; on each turn `poll` advances the
 * state machine, and pumping may run the reply handler. The handler just records what arrived, and
 * a later `poll` turns that into a state change.
 */
#include "fwup/conversation/feature_flag_retriever.h"

#include "cvsw/vorlat/control/feature_unlocks_command.h"
#include "cvsw/vorlat/control_centre.h"
#include "fwup/connection/vorlat_connection.h"
#include "fwup/conversation/blocking_conversation.h"
#include "fwup/conversation/command_message.h"
#include "fwup/worker/state_names.h"

#include <QDebug>

namespace fwup {

using cvsw::vorlat::control::FeatureUnlocksCommand;
using cvsw::vorlat::control::Mode;

char const* to_cstr(FeatureFlagRetriever::StateId state) {
    static constexpr char const* NAMES[] = {"IDLE", "ISSUE_GET_USER_FEATURES", "WAIT_FOR_USER_FEATURES",
                                            "COMPLETE", "ERROR"};
    return state_name(NAMES, state);
}

FeatureFlagRetriever::FeatureFlagRetriever(qint64 replyTimeoutMs)
    : controlCentre(std::make_shared<cvsw::vorlat::ControlCentre>())
    , replyTimeoutMs(replyTimeoutMs) {
    // The handler captures `this`, so the retriever must stay at its address while its centre can
    // still receive replies.
    controlCentre->setHandler<FeatureUnlocksCommand>([this](std::unique_ptr<FeatureUnlocksCommand>&& reply) {
        handleFeatureUnlocksCommand(std::move(reply));
    });
}

FeatureFlagRetriever::~FeatureFlagRetriever() = default;

std::optional<FeatureFlags> FeatureFlagRetriever::retrieveFlags(VorlatConnection& connection) {
    // The wait below processes events, so a callback may call in again; it gets an empty result
    // and the running exchange is left untouched.
    if (isRunning()) {
        qDebug() << "Attempt to start while busy";
        return std::nullopt;
    }
    start();
    // `start` leaves the count alone; without this line a new run would inherit used-up retries
    // and send fewer times.
    retryCount = 0;
    pump_connection_while(
        connection, controlCentre, [this] { return isRunning(); }, [this] { poll(); });
    return result;
}

void FeatureFlagRetriever::start() {
    state = ISSUE_GET_USER_FEATURES;
    // Dropping the old result keeps a run without a reply from returning the flags of an earlier
    // one.
    result.reset();
    responseReceived = false;
    errorReceived = false;
}

void FeatureFlagRetriever::startTimeout() {
    retryCount = 0;
    waitTimer.restart();
}

void FeatureFlagRetriever::poll() {
    switch (state) {
    case ISSUE_GET_USER_FEATURES:
        // Restarted for every send, so each attempt has the full reply time-out.
        waitTimer.restart();
        queue_command(*controlCentre, request_in<FeatureUnlocksCommand>(Mode::GET));
        transitionToState(WAIT_FOR_USER_FEATURES);
        break;
    case WAIT_FOR_USER_FEATURES:
        if (errorReceived) {
            transitionToState(ERROR);
        } else if (responseReceived) {
            // Tested ahead of the time-out, so a reply recorded since the last poll counts even if
            // the time has run out meanwhile.
            transitionToState(COMPLETE);
        } else if (waitTimer.elapsed() > replyTimeoutMs) {
            // The first send counts too: if MAX_SENDS were 3, time-outs at counts 0 and 1 would
            // send again and the one at count 2 would end in ERROR.
            if (retryCount >= MAX_SENDS - 1) {
                qWarning() << "Command retry exceeded, giving up";
                transitionToState(ERROR);
            } else {
                ++retryCount;
                transitionToState(ISSUE_GET_USER_FEATURES);
            }
        }
        break;
    default:
        break;
    }
}

void FeatureFlagRetriever::transitionToState(StateId next) {
    log_transition(to_cstr(state), to_cstr(next));
    state = next;
}

void FeatureFlagRetriever::handleFeatureUnlocksCommand(std::unique_ptr<FeatureUnlocksCommand> const&& reply) {
    // Drops replies outside the wait, including one that arrives between a time-out and the
    // resend. Once the resend is queued, a late answer to the earlier request is accepted.
    if (state != WAIT_FOR_USER_FEATURES)
        return;
    if (reply->mode == Mode::INF) {
        // Flags outside the mask are cleared: mask 0110 with flags 0011 leaves 0010.
        result = FeatureFlags{reply->unlockMask, reply->unlockFlags & reply->unlockMask};
        responseReceived = true;
    } else if (reply->mode == Mode::ERR) {
        qDebug() << "Received error reply to feature unlocks request";
        errorReceived = true;
    }
}

} // namespace fwup
