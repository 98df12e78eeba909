/*
 * Checks how one request is sent, resent, answered and given up, against an emulated pod and on
 * real timers. The callbacks helper ties an exchange to an Outcome that records replies, failure
 * reasons and the pod's clock; a test scripts the pod, calls start and waits for a callback. The
 * outcome is then compared with the request counts and times the pod recorded and with the log.
 * Further tests cover misuse and lifetime: starting while busy, empty callbacks, cancelling, and
 * restarting or destroying an exchange from inside its own callback.
 */
#include "cvsw/vorlat/control/file_transfer_commands.h"
#include "cvsw/vorlat/control/installation_commands.h"
#include "cvsw/vorlat/control/product_type_command.h"
#include "cvsw/vorlat/control/readiness_commands.h"
#include "fwup/conversation/vorlat_command_exchange.h"
#include "tests/fwup/conversation/conversation_fixture.h"

#include <optional>
#include <stdexcept>

namespace {

using cvsw::vorlat::control::ErrorCode;
using cvsw::vorlat::control::Mode;
using cvsw::vorlat::control::ProductTypeCommand;
using cvsw::vorlat::control::UpgradeableComponentValidityCommand;
using fwup::VorlatCommandExchangeBase;
using Reason = VorlatCommandExchangeBase::FailureReason;
using Exchange = fwup::VorlatCommandExchange<ProductTypeCommand>;

// A command the pod does not know.
struct UnknownCommand : cvsw::vorlat::control::Command<0x99> {
    // The exchange puts this text in its log lines, as in "Received error UNHANDLED to Unknown".
    static constexpr char const* NAME = "Unknown";
};

// What one exchange ended with, and when on the pod's clock.
struct Outcome {
    int responses = 0;
    std::vector<Reason> failures;
    // Stays empty unless a Product Type reply arrived; the other commands do not set it.
    std::optional<std::uint16_t> productType;
    qint64 atMs = -1;

    int callbacks() const { return responses + static_cast<int>(failures.size()); }
};

struct ExchangeTest : cvu::test::ConversationTest {
    // The callbacks hold the outcome by reference, so it has to stay alive for as long as the
    // exchange may still call them.
    template <typename Cmd>
    typename fwup::VorlatCommandExchange<Cmd>::ExchangeCallbacks callbacks(Outcome& outcome) {
        return {
            [] { return std::make_unique<Cmd>(); },
            [this, &outcome](Cmd const& reply) {
                ++outcome.responses;
                // Reply types without a productType member must still compile, so this branch is
                // discarded for them.
                if constexpr (std::is_same_v<Cmd, ProductTypeCommand>)
                    outcome.productType = reply.productType;
                outcome.atMs = pod.elapsedMs();
            },
            [this, &outcome](Reason reason) {
                outcome.failures.push_back(reason);
                outcome.atMs = pod.elapsedMs();
            },
        };
    }
    // Returns on the first callback of either kind, so a test that wants proof of exactly one has
    // to settle and count again.
    bool waitForEnd(Outcome const& outcome) {
        return waitFor([&] { return outcome.callbacks() > 0; });
    }
    template <typename Cmd> void expectUnhandled(char const* logName) {
        pod.answerError(Cmd::ID, cvsw::vorlat::control::ErrorCode::UNHANDLED);
        fwup::VorlatCommandExchange<Cmd> exchange(centre, 0, 1000, 1000);
        Outcome outcome;
        exchange.start(callbacks<Cmd>(outcome));
        ASSERT_TRUE(waitForEnd(outcome)) << logName;
        EXPECT_EQ(outcome.failures, std::vector{Reason::VORLAT_ERROR}) << logName;
        // Compares whole log lines, with the quotes Qt prints around a QString: "Software Reset"
        // would otherwise also be found in "Software Reset to Bootloader".
        EXPECT_TRUE(capture.texts().contains(QString("\"Received error UNHANDLED to %1\"").arg(logName)))
            << logName;
    }
};

// The first timeout applies once, after the first send, and the resend interval after each later
// one. For 4 attempts at 40 and 100 ms: sends at 0, 40, 140 and 240, and the failure at 340, when
// the last send's own wait is over.
TEST_F(ExchangeTest, SendsAtZeroThenAfterTheFirstTimeoutThenEveryResendIntervalAndGivesUp) {
    struct Case {
        unsigned maxAttempts;
        std::uint64_t firstMs;
        std::uint64_t resendMs;
        std::vector<qint64> sends;
        qint64 giveUpMs;
    };
    pod.setSilent(true);
    for (auto const& [maxAttempts, firstMs, resendMs, sends, giveUpMs] : {
             Case{0, 80, 80, {0}, 80}, // 0 attempts is one transmission
             Case{1, 80, 300, {0}, 80},
             Case{4, 40, 100, {0, 40, 140, 240}, 340},
         }) {
        SCOPED_TRACE(maxAttempts);
        capture.clear();
        Exchange exchange(centre, maxAttempts, firstMs, resendMs);
        Outcome outcome;
        // The pod's record grows from case to case, so each one indexes its sends from this count.
        std::size_t const before = requests(ProductTypeCommand::ID);
        qint64 const startMs = pod.elapsedMs();
        exchange.start(callbacks<ProductTypeCommand>(outcome));
        ASSERT_TRUE(waitForEnd(outcome));
        EXPECT_EQ(outcome.failures, std::vector{Reason::TIMEOUT});
        EXPECT_FALSE(exchange.isBusy());

        auto const times = pod.receivedTimes(ProductTypeCommand::ID);
        ASSERT_EQ(times.size() - before, sends.size());
        for (std::size_t i = 0; i < sends.size(); ++i) {
            EXPECT_GE(times[before + i] - startMs, sends[i] - 2) << i;
            EXPECT_LE(times[before + i] - startMs, sends[i] + 60) << i;
        }
        // With one attempt at 80 and 300 ms the end must fall between 78 and 140 ms, so the resend
        // interval plays no part.
        EXPECT_GE(outcome.atMs - startMs, giveUpMs - 2);
        EXPECT_LE(outcome.atMs - startMs, giveUpMs + 60);
        EXPECT_TRUE(capture.contains("Timed out waiting for reseponse to Product Type"));
        EXPECT_EQ(capture.texts().count("Resending."), static_cast<qsizetype>(sends.size() - 1));
        EXPECT_EQ(capture.texts().count("Giving Up."), 1);
    }
}

TEST_F(ExchangeTest, ReplyAfterTheThirdTransmissionEndsItAndTheNextStartWaitsTheFirstTimeout) {
    // Sends go out at about 0, 40 and 340 ms; the first two are dropped and the third is answered.
    pod.dropFirstRequests(2);
    Exchange exchange(centre, 10, 40, 300);
    Outcome first;
    exchange.start(callbacks<ProductTypeCommand>(first));
    ASSERT_TRUE(waitForEnd(first));
    EXPECT_EQ(first.responses, 1);
    EXPECT_EQ(first.productType, 115);
    settle(100);
    EXPECT_EQ(requests(ProductTypeCommand::ID), 3u);
    EXPECT_EQ(first.callbacks(), 1);

    // The time-outs are counted afresh: the second transmission follows after 40 ms, not 300.
    pod.setSilent(true);
    Outcome second;
    qint64 const startMs = pod.elapsedMs();
    exchange.start(callbacks<ProductTypeCommand>(second));
    // Three requests from the first run plus two from this one. The limit of 200 ms below lies
    // between the first timeout of 40 and the resend interval of 300, so it tells them apart.
    ASSERT_TRUE(waitFor([&] { return requests(ProductTypeCommand::ID) == 5; }));
    EXPECT_LT(pod.receivedTimes(ProductTypeCommand::ID).back() - startMs, 200);
    exchange.cancel();
}

// An error reply ends the exchange with its own reason, not with a time-out. Even the code NONE
// counts as a failure when it comes in an error reply, and a code outside the enumeration is
// logged with a placeholder name.
TEST_F(ExchangeTest, ErrorRepliesFailWithUnauthorisedForCodeFourAndVorlatErrorOtherwise) {
    struct Case {
        ErrorCode code;
        Reason reason;
        char const* message;
    };
    for (auto const& [code, reason, message] : {
             Case{ErrorCode::UNAUTHORISED, Reason::UNAUTHORISED,
                  "\"Received error UNAUTHORISED to Product Type\""},
             Case{ErrorCode::NONE, Reason::VORLAT_ERROR, "\"Received error NONE to Product Type\""},
             Case{ErrorCode::TIMEOUT, Reason::VORLAT_ERROR, "\"Received error TIMEOUT to Product Type\""},
             Case{static_cast<ErrorCode>(200), Reason::VORLAT_ERROR,
                  "\"Received error ?INVALID_VORLAT_ERROR? to Product Type\""},
         }) {
        capture.clear();
        pod.answerError(ProductTypeCommand::ID, code);
        Exchange exchange(centre, 10, 1000, 1000);
        Outcome outcome;
        exchange.start(callbacks<ProductTypeCommand>(outcome));
        ASSERT_TRUE(waitForEnd(outcome)) << message;
        EXPECT_EQ(outcome.failures, std::vector{reason}) << message;
        EXPECT_TRUE(capture.texts().contains(message)) << capture.texts().join('\n').toStdString();
    }
}

// No error is scripted here: the pod itself turns down a command it does not know, then one that
// needs a login.
TEST_F(ExchangeTest, PodRefusesUnknownCommandsAndCommandsThatNeedALogin) {
    fwup::VorlatCommandExchange<UnknownCommand> unknown(centre, 10, 1000, 1000);
    Outcome unhandled;
    unknown.start(callbacks<UnknownCommand>(unhandled));
    ASSERT_TRUE(waitForEnd(unhandled));
    EXPECT_EQ(unhandled.failures, std::vector{Reason::VORLAT_ERROR});
    EXPECT_TRUE(capture.contains("Received error UNHANDLED to Unknown"));

    fwup::VorlatCommandExchange<UpgradeableComponentValidityCommand> validity(centre, 10, 1000, 1000);
    Outcome refused;
    validity.start(callbacks<UpgradeableComponentValidityCommand>(refused));
    ASSERT_TRUE(waitForEnd(refused));
    EXPECT_EQ(refused.failures, std::vector{Reason::UNAUTHORISED});

    // The same exchange is started again after its failure; the login is the one thing that
    // changed.
    pod.setOperatorLoggedIn(true);
    Outcome allowed;
    validity.start(callbacks<UpgradeableComponentValidityCommand>(allowed));
    ASSERT_TRUE(waitForEnd(allowed));
    EXPECT_EQ(allowed.responses, 1);
}

TEST_F(ExchangeTest, InstallationCommandsTravelUnderTheirLogNames) {
    using namespace cvsw::vorlat::control;
    // Each refusal is named after its command.
    expectUnhandled<FilePutLpdChunkCommand>("File Put LPD");
    expectUnhandled<SoftwareResetToBootloaderCommand>("Software Reset to Bootloader");
    expectUnhandled<SoftwareResetCommand>("Software Reset");
    expectUnhandled<IndicateFirmwareUpgradeCommand>("Indicate Firmware Upgrade");
    expectUnhandled<StoreUserSettingsRecordCommand>("Store User Settings Record");
}

// Such a reply neither ends the exchange nor counts as an error: both attempts go out and the
// failure is TIMEOUT, after about 40 + 40 = 80 ms.
TEST_F(ExchangeTest, RepliesThatAreNotAnAnswerLeaveTheTimeoutsRunning) {
    for (auto const& reply : std::vector<cvu::test::EmulatedControlPod::Bytes>{
             {0x02, 0x00, 0x14},                               // GET
             {0x42, 0x00, 0x14},                               // SET
             {0x82, 0x00, 0x14, 0x00, 0x73, 0x00, 0x01, 0x00}, // INF one byte short
         }) {
        pod.answerWith(ProductTypeCommand::ID, reply);
        std::size_t const before = requests(ProductTypeCommand::ID);
        Exchange exchange(centre, 2, 40, 40);
        Outcome outcome;
        exchange.start(callbacks<ProductTypeCommand>(outcome));
        ASSERT_TRUE(waitForEnd(outcome));
        EXPECT_EQ(outcome.failures, std::vector{Reason::TIMEOUT}) << reply.size();
        EXPECT_EQ(requests(ProductTypeCommand::ID) - before, 2u) << reply.size();
    }
}

TEST_F(ExchangeTest, StartWhileBusyFailsTheNewCallerAtOnceAndTheRunningExchangeGoesOn) {
    pod.setReplyDelayMs(50);
    Exchange exchange(centre, 10, 1000, 1000);
    Outcome first;
    Outcome second;
    exchange.start(callbacks<ProductTypeCommand>(first));
    exchange.start(callbacks<ProductTypeCommand>(second));
    // No events have been processed yet, so BUSY was reported from inside start, and to the new
    // callbacks alone.
    EXPECT_EQ(second.failures, std::vector{Reason::BUSY});
    EXPECT_TRUE(capture.texts().contains("Attempt to start while busy"));
    ASSERT_TRUE(waitForEnd(first));
    EXPECT_EQ(first.responses, 1);
    settle(60);
    EXPECT_EQ(first.callbacks(), 1);
    EXPECT_EQ(second.callbacks(), 1);
}

TEST_F(ExchangeTest, CancelEndsWithAbortedOnceAndALateReplyIsDropped) {
    pod.setReplyDelayMs(30);
    Exchange exchange(centre, 10, 40, 40);
    Outcome outcome;
    exchange.cancel(); // idle: nothing
    exchange.start(callbacks<ProductTypeCommand>(outcome));
    ASSERT_TRUE(waitFor([&] { return requests(ProductTypeCommand::ID) == 1; }));
    exchange.cancel();
    EXPECT_EQ(outcome.failures, std::vector{Reason::ABORTED});
    exchange.cancel();
    // Outlasts both the reply due after 30 ms and the resend due after 40 ms; the unchanged counts
    // show that cancel stopped both.
    settle(150);
    EXPECT_EQ(outcome.callbacks(), 1);
    EXPECT_EQ(requests(ProductTypeCommand::ID), 1u);
}

// A call that yields nothing or throws still leaves the timeout running, since the next call could
// not come otherwise. The third and last attempt sends the single request the pod sees, about 60
// ms after the start.
TEST_F(ExchangeTest, FactoryIsAskedAgainAtEveryTransmission) {
    int calls = 0;
    Outcome outcome;
    auto exchangeCallbacks = callbacks<ProductTypeCommand>(outcome);
    exchangeCallbacks.factory = [&calls]() -> std::unique_ptr<ProductTypeCommand> {
        ++calls;
        if (calls == 1)
            return nullptr; // nothing sent this time
        if (calls == 2)
            throw std::runtime_error("no request today");
        return std::make_unique<ProductTypeCommand>();
    };
    Exchange exchange(centre, 3, 30, 30);
    exchange.start(exchangeCallbacks);
    ASSERT_TRUE(waitForEnd(outcome));
    EXPECT_EQ(outcome.responses, 1);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(requests(ProductTypeCommand::ID), 1u);
    EXPECT_TRUE(capture.contains("no request today"));
}

// Each round leaves out one callback. The exception comes before the exchange changes state, so it
// stays idle and sends nothing.
TEST_F(ExchangeTest, EmptyCallbacksAreRefused) {
    Exchange exchange(centre, 10, 1000, 1000);
    Outcome outcome;
    for (int empty = 0; empty < 3; ++empty) {
        auto incomplete = callbacks<ProductTypeCommand>(outcome);
        if (empty == 0)
            incomplete.factory = nullptr;
        else if (empty == 1)
            incomplete.onResponse = nullptr;
        else
            incomplete.onFailure = nullptr;
        try {
            exchange.start(incomplete);
            ADD_FAILURE() << empty;
        } catch (std::invalid_argument const& error) {
            EXPECT_STREQ(error.what(), "Handler functor can not be null");
        }
    }
    EXPECT_FALSE(exchange.isBusy());
    EXPECT_EQ(requests(ProductTypeCommand::ID), 0u);
}

TEST_F(ExchangeTest, DestroyingABusyExchangeCallsNothingAndWithdrawsOnlyItsOwnHandler) {
    pod.setReplyDelayMs(30);
    Outcome destroyed;
    auto exchange = std::make_unique<Exchange>(centre, 10, 1000, 1000);
    exchange->start(callbacks<ProductTypeCommand>(destroyed));
    exchange.reset();
    settle(80);
    // Unlike cancel, destruction does not report ABORTED.
    EXPECT_EQ(destroyed.callbacks(), 0);

    // Two exchanges of one command on one centre: the one that started last hears the reply, and
    // destroying the other one leaves its handler in place.
    auto older = std::make_unique<Exchange>(centre, 10, 1000, 1000);
    Exchange newer(centre, 10, 1000, 1000);
    Outcome olderOutcome;
    Outcome newerOutcome;
    older->start(callbacks<ProductTypeCommand>(olderOutcome));
    newer.start(callbacks<ProductTypeCommand>(newerOutcome));
    // The centre now holds the newer exchange's handler for this command. Destroying the older one
    // must not remove it, or the reply would reach nobody and the newer one would wait for its
    // timeout.
    older.reset();
    ASSERT_TRUE(waitForEnd(newerOutcome));
    EXPECT_EQ(newerOutcome.responses, 1);
    EXPECT_EQ(olderOutcome.callbacks(), 0);
}

TEST_F(ExchangeTest, CallbacksMayStartTheExchangeAgainOrDestroyIt) {
    // Restart from inside the reply callback, and from inside the give-up.
    Exchange exchange(centre, 1, 40, 40);
    // One attempt is allowed, so silence ends a run after 40 ms. Requests 1 to 3 are answered and
    // restart the exchange, the fourth times out and restarts it, the fifth times out and stops: 3
    // replies, 2 failures, 5 requests.
    int responses = 0;
    std::vector<Reason> failures;
    Exchange::ExchangeCallbacks restarting;
    restarting.factory = [] {
        return std::make_unique<ProductTypeCommand>();
    };
    restarting.onResponse = [&](ProductTypeCommand const&) {
        if (++responses == 3)
            pod.setSilent(true);
        // Works only if the exchange is already idle when it calls back; otherwise this start
        // would fail with BUSY.
        exchange.start(restarting);
    };
    restarting.onFailure = [&](Reason reason) {
        failures.push_back(reason);
        if (failures.size() == 1)
            exchange.start(restarting);
    };
    exchange.start(restarting);
    ASSERT_TRUE(waitFor([&] { return failures.size() == 2; }));
    EXPECT_EQ(responses, 3);
    EXPECT_EQ(failures, (std::vector{Reason::TIMEOUT, Reason::TIMEOUT}));
    EXPECT_EQ(requests(ProductTypeCommand::ID), 5u);
    pod.setSilent(false);

    // Destruction from inside the reply callback and from inside the time-out.
    for (bool const silent : {false, true}) {
        // With an answer the exchange is destroyed in its reply callback; in silence, in its
        // failure callback after 40 ms.
        pod.setSilent(silent);
        auto doomed = std::make_unique<Exchange>(centre, 1, 40, 40);
        int calls = 0;
        doomed->start({[] { return std::make_unique<ProductTypeCommand>(); },
                       [&](ProductTypeCommand const&) {
                           ++calls;
                           // Deletes the exchange while its callback is running, so it may not
                           // touch its own members once the callback returns.
                           doomed.reset();
                       },
                       [&](Reason) {
                           ++calls;
                           doomed.reset();
                       }});
        ASSERT_TRUE(waitFor([&] { return doomed == nullptr; })) << silent;
        EXPECT_EQ(calls, 1);
    }
}

} // namespace
