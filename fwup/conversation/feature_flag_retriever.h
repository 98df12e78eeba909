#pragma once

#include <QElapsedTimer>
#include <cstdint>
#include <memory>
#include <optional>

namespace cvsw::vorlat {
class ControlCentre;
namespace control {
struct FeatureUnlocksCommand;
}
} // namespace cvsw::vorlat

namespace fwup {

class VorlatConnection;

struct FeatureFlags {
    std::uint32_t mask = 0;
    std::uint32_t flags = 0; // only the bits the mask allows

    friend bool operator==(FeatureFlags const&, FeatureFlags const&) = default;
};

// Reads a unit's feature-unlock flags in one blocking call on an open connection, asking up to
// MAX_SENDS times, each time waiting a little over the reply time-out.
class FeatureFlagRetriever {
public:
    enum StateId : std::int32_t {
        IDLE = 0,
        ISSUE_GET_USER_FEATURES = 1,
        WAIT_FOR_USER_FEATURES = 2,
        COMPLETE = 3,
        ERROR = 4,
    };

    static constexpr qint64 REPLY_TIMEOUT_MS = 1000;
    static constexpr int MAX_SENDS = 4;

    explicit FeatureFlagRetriever(qint64 replyTimeoutMs = REPLY_TIMEOUT_MS);
    ~FeatureFlagRetriever();

    // The flags, or nothing when the unit did not answer or refused. Runs the event loop meanwhile.
    std::optional<FeatureFlags> retrieveFlags(VorlatConnection& connection);

    void start();
    void startTimeout();
    void poll();

    // True only after a unit answered with its flags.
    bool hasCompletedSuccessfully() const { return state == COMPLETE; }
    bool isRunning() const { return state == ISSUE_GET_USER_FEATURES || state == WAIT_FOR_USER_FEATURES; }

private:
    void transitionToState(StateId next);
    void
    handleFeatureUnlocksCommand(std::unique_ptr<cvsw::vorlat::control::FeatureUnlocksCommand> const&& reply);

    bool responseReceived = false;
    // An error reply ends the read as a failure, not as a completion without flags.
    bool errorReceived = false;
    std::shared_ptr<cvsw::vorlat::ControlCentre> controlCentre;
    StateId state = IDLE;
    int retryCount = 0;
    QElapsedTimer waitTimer;
    std::optional<FeatureFlags> result;
    qint64 replyTimeoutMs;
};

char const* to_cstr(FeatureFlagRetriever::StateId state);

} // namespace fwup
