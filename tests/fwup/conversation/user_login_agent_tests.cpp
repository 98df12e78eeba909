/*
 * Drives the operator login and logout handshakes against an emulated pod and checks them from
 * both ends. A test scripts the pod's answers, starts the agent with two counting callbacks, waits
 * for one to fire, then checks the requests the pod recorded and the captured log. A full login
 * sends status, session and login requests in that order; logout is a single request. Request
 * counts run on through a test, so a loop needs a baseline before it starts again.
 */
#include "cvsw/vorlat/control/command_ids.h"
#include "cvsw/vorlat/control/control_message.h"
#include "cvsw/vorlat/control/login_commands.h"
#include "fwup/conversation/operator_user_login_agent.h"
#include "tests/fwup/conversation/login_fixture.h"

#include <QCryptographicHash>
#include <stdexcept>

namespace {

using cvsw::security::KeyMaterialId;
using cvsw::vorlat::control::ErrorCode;
using cvu::test::EmulatedControlPod;
using fwup::OperatorUserLoginAgent;
using Bytes = EmulatedControlPod::Bytes;
namespace command_id = cvsw::vorlat::control::command_id;

constexpr auto POD = cvsw::vorlat::product_type::PELLAM_CONTROL_POD;
// Short enough that ten sends of a step take half a second.
constexpr fwup::UserLoginTiming FAST{fwup::UserLoginTiming::POLL_INTERVAL_MS, 50};

struct Outcome {
    int successes = 0;
    int failures = 0;
    int total() const { return successes + failures; }
};

class OperatorLoginTest : public cvu::test::LoginTest {
protected:
    void login() { agent.start(POD, 1, succeed(), fail()); }
    void logout() { agent.startLogout(succeed(), fail()); }
    std::function<void()> succeed() {
        return [this] {
            ++outcome.successes;
        };
    }
    std::function<void()> fail() {
        return [this] {
            ++outcome.failures;
        };
    }
    // Waits for the outcome, then a little longer to show that it came once.
    void awaitOutcome() {
        // A failed ASSERT returns from this helper only; the calling test runs on into its own
        // checks.
        ASSERT_TRUE(waitFor([this] { return outcome.total() > 0; }));
        settle(30);
        EXPECT_EQ(outcome.total(), 1);
    }
    // The body of the n-th request of a command, behind the header.
    Bytes requestBody(std::uint16_t id, std::size_t n = 0) const {
        // Copies the matching bodies in the pod's recorded order and then picks one. An index past
        // the end gives empty Bytes, so a request that was not sent fails the caller's comparison
        // instead of reading out of range.
        std::vector<Bytes> bodies;
        for (auto const& command : pod.received())
            if (command.id == id)
                bodies.emplace_back(command.message.begin() + cvsw::vorlat::control::HEADER_SIZE,
                                    command.message.end());
        return n < bodies.size() ? bodies[n] : Bytes{};
    }

    // The base fixture must have made the centre in its constructor; SetUp would run too late, as
    // this initialiser already dereferences it.
    OperatorUserLoginAgent agent{*centre, FAST};
    Outcome outcome;
};

// Runs the whole handshake three times on one agent. In the round without session data the digest
// covers the password alone.
TEST_F(OperatorLoginTest, LogsInWithTheDigestOfSessionDataAndPasswordAndLogsNoSecret) {
    auto const password = cvu::test::operator_password(KeyMaterialId::PELLAM_CONTROL_POD_OPERATOR_PASSWORD);
    for (std::size_t const sessionLength : {16u, 0u, 255u}) {
        Bytes sessionData(sessionLength);
        // The values step by 37 modulo 256: 11, 48, 85 and so on, wrapping from 233 to 14 at the
        // eighth byte. As 37 is odd, none repeats within 256 bytes, so a lost or swapped byte
        // changes the digest.
        for (std::size_t i = 0; i < sessionLength; ++i)
            sessionData[i] = static_cast<std::uint8_t>(i * 37 + 11);
        pod.setSessionData(sessionData);
        // The round before left the operator logged in, and the agent would then finish after the
        // status reply without a login.
        pod.setOperatorLoggedIn(false);
        outcome = {};
        capture.clear();
        // Logins of earlier rounds stay in the pod's record, so this count is also the index of
        // the login sent next: 0, 1, then 2.
        std::size_t const loginsBefore = requests(command_id::USER_LOGIN);

        login();
        awaitOutcome();
        EXPECT_EQ(outcome.successes, 1) << sessionLength;
        EXPECT_TRUE(pod.operatorLoggedIn());

        // Session id, user OPERATOR, then the 32 bytes of SHA-256(session data || password).
        QByteArray message(reinterpret_cast<char const*>(sessionData.data()),
                           static_cast<qsizetype>(sessionLength));
        message.append(reinterpret_cast<char const*>(password.data()),
                       static_cast<qsizetype>(password.size()));
        auto const digest = QCryptographicHash::hash(message, QCryptographicHash::Sha256);
        auto const body = requestBody(command_id::USER_LOGIN, loginsBefore);
        ASSERT_EQ(body.size(), 3u + 32u) << sessionLength;
        EXPECT_EQ(body[1], 1);
        EXPECT_EQ(body[2], 32);
        EXPECT_EQ(QByteArray(reinterpret_cast<char const*>(body.data() + 3), 32), digest) << sessionLength;

        EXPECT_TRUE(capture.contains("Got Login for user: 1"));
        cvu::test::expect_none_logged(capture, {password, sessionData, {digest.begin(), digest.end()}});
    }
    EXPECT_EQ(requests(command_id::USER_LOGIN_STATUS), 3u);
    EXPECT_EQ(requestBody(command_id::USER_LOGIN_SESSION),
              Bytes{cvsw::vorlat::control::HASH_ALGORITHM_SHA256});
}

TEST_F(OperatorLoginTest, AnOperatorAlreadyLoggedInNeedsOnlyTheStatus) {
    pod.setOperatorLoggedIn(true);
    login();
    awaitOutcome();
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_EQ(requests(command_id::USER_LOGIN_STATUS), 1u);
    EXPECT_EQ(requests(command_id::USER_LOGIN_SESSION), 0u);
    EXPECT_TRUE(capture.contains("Already logged in as user OPERATOR."));
}

struct RefusalCase {
    char const* name;
    std::function<void(EmulatedControlPod&)> arrange;
    bool isLogout;
    std::uint16_t lastSent; // the last command the agent sends, once
    char const* message;
};

class OperatorLoginRefusalTest : public OperatorLoginTest, public testing::WithParamInterface<RefusalCase> {};

// A count of one for the last command shows that the refusal ended the handshake without a resend.
// An error to the status request does not belong in this table, because that step is retried.
TEST_P(OperatorLoginRefusalTest, FailsAtOnceAfterTheRefusedStep) {
    auto const& c = GetParam();
    c.arrange(pod);
    c.isLogout ? logout() : login();
    awaitOutcome();
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_EQ(requests(c.lastSent), 1u);
    if (c.lastSent != command_id::USER_LOGIN) {
        EXPECT_EQ(requests(command_id::USER_LOGIN), 0u);
    }
    EXPECT_TRUE(capture.contains(c.message)) << capture.texts().join("\n").toStdString();
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores. LogoutError expects the login wording, since the agent logs the same text for both
// refusals.
INSTANTIATE_TEST_SUITE_P(
    Refusals, OperatorLoginRefusalTest,
    testing::Values(
        RefusalCase{"StatusHashAlgorithm", [](auto& pod) { pod.setStatusHashAlgorithm(2); }, false,
                    command_id::USER_LOGIN_STATUS, "Device does not use SHA2 256 for hash alg"},
        RefusalCase{"SessionHashAlgorithm", [](auto& pod) { pod.setSessionHashAlgorithm(0); }, false,
                    command_id::USER_LOGIN_SESSION,
                    "Device now indicating that it doesn't use SHA2 256 for login, after it said it did."},
        RefusalCase{"SessionError",
                    [](auto& pod) { pod.answerError(command_id::USER_LOGIN_SESSION, ErrorCode::FAILED); },
                    false, command_id::USER_LOGIN_SESSION, "Received err response"},
        RefusalCase{"LoginError",
                    [](auto& pod) { pod.answerError(command_id::USER_LOGIN, ErrorCode::FAILED); }, false,
                    command_id::USER_LOGIN, "Received err login response"},
        RefusalCase{"LogoutError",
                    [](auto& pod) { pod.answerError(command_id::USER_LOGOUT, ErrorCode::FAILED); }, true,
                    command_id::USER_LOGOUT, "Received err login response"}),
    [](auto const& info) { return std::string(info.param.name); });

// Ten sends have nine gaps, each at least the 50 ms reply timeout; with the wait after the last
// send the failure comes after about 500 ms. Only a lower limit is checked, so a busy machine may
// stretch the gaps.
TEST_F(OperatorLoginTest, AStatusNeverAnsweredIsSentTenTimesThenFails) {
    pod.neverAnswer(command_id::USER_LOGIN_STATUS);
    login();
    awaitOutcome();
    EXPECT_EQ(outcome.failures, 1);
    auto const times = pod.receivedTimes(command_id::USER_LOGIN_STATUS);
    ASSERT_EQ(times.size(), 10u);
    for (std::size_t i = 1; i < times.size(); ++i)
        EXPECT_GE(times[i] - times[i - 1], FAST.replyTimeoutMs);
    EXPECT_TRUE(capture.contains("Command retry exceeded, giving up"));
    EXPECT_TRUE(capture.contains("Command response timed out \"AWAIT_STATUS\""));
}

// The third status request is answered, so three sends are spent before the session step begins.
// That step still gets ten: a counter shared by both would have stopped it after seven.
TEST_F(OperatorLoginTest, AnErrorToTheStatusIsRetriedAndAFreshStepHasItsOwnTenSends) {
    // Two refused status requests, then a session step that never gets an answer.
    pod.answerError(command_id::USER_LOGIN_STATUS, ErrorCode::FAILED, 2);
    pod.neverAnswer(command_id::USER_LOGIN_SESSION);
    login();
    awaitOutcome();
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_EQ(requests(command_id::USER_LOGIN_STATUS), 3u);
    EXPECT_EQ(requests(command_id::USER_LOGIN_SESSION), 10u);
}

// The pod answers the logins with a well-formed reply that names session 0x63 instead of its own,
// and the agent treats it as no answer. The single session request shows that it does not go back
// a step for new session data between its ten sends.
TEST_F(OperatorLoginTest, ALoginReplyForAnotherSessionIsIgnoredAndTheSameLoginSentAgain) {
    cvsw::vorlat::control::ByteLoginCommand reply;
    reply.mode = cvsw::vorlat::control::Mode::INF;
    reply.sessionId = 0x63;
    reply.user = cvsw::vorlat::control::UserRole::OPERATOR;
    Bytes encoded;
    cvsw::EndianInserter out(encoded);
    cvsw::vorlat::control::encode_command(reply, out);
    pod.answerWith(command_id::USER_LOGIN, encoded);

    login();
    awaitOutcome();
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_EQ(requests(command_id::USER_LOGIN), 10u);
    EXPECT_EQ(requests(command_id::USER_LOGIN_SESSION), 1u);
    EXPECT_EQ(requestBody(command_id::USER_LOGIN, 9), requestBody(command_id::USER_LOGIN, 0));
}

// Login carries the user as the number 1, but logout carries a mask with that bit set: 1 shifted
// left by 1 is 0x02.
TEST_F(OperatorLoginTest, LogoutSendsTheOperatorMask) {
    pod.setOperatorLoggedIn(true);
    logout();
    awaitOutcome();
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_EQ(requestBody(command_id::USER_LOGOUT), Bytes{0x02});
    EXPECT_FALSE(pod.operatorLoggedIn());
    EXPECT_TRUE(capture.contains("Got Logout for user: OPERATOR"));
}

// The first success starts a logout on the same agent, so the agent has to be ready for a new
// handshake before it calls back. The second destroys the agent from inside its own callback,
// after which the agent must not touch its members.
TEST_F(OperatorLoginTest, TheCallbackMayStartTheNextHandshakeOrDestroyTheAgent) {
    auto owned = std::make_unique<OperatorUserLoginAgent>(*centre, FAST);
    owned->start(
        POD, 1, [&] { owned->startLogout([&] { owned.reset(); }, fail()); }, fail());
    ASSERT_TRUE(waitFor([&] { return owned == nullptr; }));
    EXPECT_EQ(requests(command_id::USER_LOGIN), 1u);
    EXPECT_EQ(requests(command_id::USER_LOGOUT), 1u);
    EXPECT_FALSE(pod.operatorLoggedIn());
    EXPECT_EQ(outcome.failures, 0);
}

TEST_F(OperatorLoginTest, WithoutAPasswordTheLoginFailsInsideStartAndSendsNothing) {
    agent.start(POD, 2, succeed(), fail()); // no generator has one for model 2
    // Counted before any event is processed: the callback ran inside start, so a caller must
    // expect it before start returns.
    EXPECT_EQ(outcome.failures, 1);
    fwup::vorlat_password_generator_registry().clear();
    agent.start(POD, succeed(), fail());
    EXPECT_EQ(outcome.failures, 2);
    settle(30);
    EXPECT_EQ(outcome.total(), 2);
    EXPECT_TRUE(pod.received().empty());

    // The registry is still empty here, yet both calls throw: a missing callback is refused before
    // a missing password is reported.
    EXPECT_THROW(agent.start(POD, 1, {}, fail()), std::invalid_argument);
    EXPECT_THROW(agent.start(POD, succeed(), {}), std::invalid_argument);
}

TEST_F(OperatorLoginTest, ADestroyedAgentWithdrawsItsOwnHandlersOnly) {
    // A reply that comes after its agent is gone finds no handler (under ASan a stale one would show).
    pod.setReplyDelayMs(20);
    {
        OperatorUserLoginAgent doomed(*centre, FAST);
        doomed.start(POD, 1, succeed(), fail());
        ASSERT_TRUE(waitFor([this] { return requests(command_id::USER_LOGIN_STATUS) == 1; }));
    }
    settle(60);
    EXPECT_EQ(outcome.total(), 0);

    // A successor's registrations replace the first agent's; destroying the first keeps them.
    pod.setReplyDelayMs(0);
    auto first = std::make_unique<OperatorUserLoginAgent>(*centre, FAST);
    OperatorUserLoginAgent second(*centre, FAST);
    // The order matters: both agents are registered when the first goes. Were handlers withdrawn
    // by command alone, the second would lose its own and its login would run out of sends.
    first.reset();
    second.start(POD, 1, succeed(), fail());
    awaitOutcome();
    EXPECT_EQ(outcome.successes, 1);
}

// The check is for a null string, which Qt tells apart from an empty one.
TEST(UserLoginAgentStateTest, StatesPrintByNameAndAValueWithoutOneAsNothing) {
    using Agent = fwup::UserLoginAgent;
    EXPECT_EQ(Agent::stateToString(Agent::IDLE), "IDLE");
    EXPECT_EQ(Agent::stateToString(Agent::AWAIT_STATUS), "AWAIT_STATUS");
    EXPECT_EQ(Agent::stateToString(Agent::ERROR), "ERROR");
    EXPECT_TRUE(Agent::stateToString(static_cast<Agent::LoginState>(11)).isNull());
    EXPECT_TRUE(Agent::stateToString(static_cast<Agent::LoginState>(-1)).isNull());
}

} // namespace
