/*
 * Covers the getters that repeat a request until the pod has a final answer: the product model,
 * which may still be unknown, and the component validity, which may still be incomplete. The pod
 * is told how many unready answers to give, and finish() starts a getter and waits for its single
 * callback. The tests then compare the result, the requests the pod counted and the captured
 * messages. Where a test acts on a running read, or expects no callback, it starts the getter
 * without finish().
 */
#include "cvsw/vorlat/control/readiness_commands.h"
#include "fwup/conversation/polling_getters.h"
#include "tests/fwup/conversation/conversation_fixture.h"

#include <optional>
#include <stdexcept>
#include <tuple>

namespace {

using cvsw::vorlat::control::ErrorCode;
using cvsw::vorlat::control::ProductModelCommand;
using cvsw::vorlat::control::UpgradeableComponentValidityCommand;
using Validity = std::tuple<bool, unsigned, unsigned>;

constexpr std::uint64_t INTERVAL_MS = 30;

template <typename Value> struct Read {
    std::optional<Value> value;
    int failures = 0;

    int callbacks() const { return (value ? 1 : 0) + failures; }
};

struct PollingGetterTest : cvu::test::ConversationTest {
    // The pod refuses the validity command without a login; the test of failed requests takes the
    // login back.
    void SetUp() override { pod.setOperatorLoggedIn(true); }

    void start(fwup::ProductModelGetter& getter, Read<unsigned char>& read) {
        getter.start([&read](unsigned char model) { read.value = model; }, [&read] { ++read.failures; });
    }
    void start(fwup::UpgradeableComponentValidityGetter& getter, Read<Validity>& read) {
        getter.start(
            [&read](bool complete, unsigned flags, unsigned mask) {
                read.value = Validity{complete, flags, mask};
            },
            [&read] { ++read.failures; });
    }
    // Returns void because ASSERT_TRUE leaves the function with a plain return.
    template <typename Getter, typename Value> void finish(Getter& getter, Read<Value>& read) {
        start(getter, read);
        ASSERT_TRUE(waitFor([&] { return read.callbacks() > 0; }));
        // One interval and 10 ms more, so a poll still scheduled would come due and a further
        // failure would be counted.
        settle(INTERVAL_MS + 10);
        EXPECT_EQ(read.callbacks(), 1);
    }
};

TEST_F(PollingGetterTest, ProductModelIsAskedAgainWhileUnknown) {
    pod.identity().productModel = 7;
    // Two unready answers and then the model make three requests, each at least one interval of 30
    // ms after the one before.
    pod.setProductModelNotReadyFor(2);
    fwup::ProductModelGetter getter(centre, 5, INTERVAL_MS);
    Read<unsigned char> read;
    finish(getter, read);
    EXPECT_EQ(read.value, 7);
    EXPECT_TRUE(capture.texts().contains("Received product model 7"));
    auto const times = pod.receivedTimes(ProductModelCommand::ID);
    ASSERT_EQ(times.size(), 3u);
    EXPECT_GE(times[1] - times[0], static_cast<qint64>(INTERVAL_MS));
    EXPECT_GE(times[2] - times[1], static_cast<qint64>(INTERVAL_MS));
}

TEST_F(PollingGetterTest, ProductModelFailsWhenInvalidOrStillUnknownAtTheLimit) {
    struct Case {
        unsigned maxPolls;
        unsigned notReady;
        std::uint8_t model;
        std::size_t requests;
        char const* message;
    };
    // In the first case five unready answers use up all five polls, so the valid model 7 is never
    // delivered. In the last the pod is ready at once, and the invalid 255 ends the read without
    // another poll.
    for (auto const& [maxPolls, notReady, model, expectedRequests, message] : {
             Case{5, 5, 7, 5, "Gave up waiting product model to become valid"},
             Case{0, 1, 7, 1, "Gave up waiting product model to become valid"}, // a limit of 0 acts as 1
             Case{5, 0, 255, 1, "Received invalid product model"},
         }) {
        capture.clear();
        pod.identity().productModel = model;
        pod.setProductModelNotReadyFor(notReady);
        // The pod counts over the whole test, so each case looks only at the increase.
        std::size_t const before = requests(ProductModelCommand::ID);
        fwup::ProductModelGetter getter(centre, maxPolls, INTERVAL_MS);
        Read<unsigned char> read;
        finish(getter, read);
        EXPECT_EQ(read.failures, 1) << message;
        EXPECT_EQ(requests(ProductModelCommand::ID) - before, expectedRequests) << message;
        EXPECT_TRUE(capture.texts().contains(message)) << message;
    }
}

TEST_F(PollingGetterTest, CompleteValidityIsTheResult) {
    pod.answerWith(UpgradeableComponentValidityCommand::ID, {0x82, 0x00, 0x6F, 0x02, 0, 0, 0, 5, 0, 0, 0, 7});
    fwup::UpgradeableComponentValidityGetter getter(centre, 5, INTERVAL_MS);
    Read<Validity> read;
    finish(getter, read);
    EXPECT_EQ(read.value, (Validity{true, 5, 7}));
    // The flags 5 and the mask 7 are logged in binary, and the escaped quotes are part of the
    // captured text.
    EXPECT_TRUE(capture.texts().contains("\"Received valid flags 0b101 (valid mask: 0b111)\""));
}

TEST_F(PollingGetterTest, IncompleteValidityAtTheLimitIsAnIncompleteResult) {
    pod.identity().validFlags = 0b10;
    pod.identity().validMask = 0b11;
    pod.setValidityIncompleteFor(100);
    // The limit of 45 is reached well before the pod's 100 incomplete answers run out, and the 1
    // ms interval keeps the test short.
    fwup::UpgradeableComponentValidityGetter getter(centre, 45, 1);
    Read<Validity> read;
    finish(getter, read);
    // Unlike the product model, reaching the limit is no failure here: the flags and mask received
    // are delivered with complete set to false.
    EXPECT_EQ(read.value, (Validity{false, 0b10, 0b11}));
    EXPECT_EQ(requests(UpgradeableComponentValidityCommand::ID), 45u);
    EXPECT_TRUE(capture.texts().contains("Gave up waiting component validity check to complete"));
    EXPECT_TRUE(
        capture.texts().contains("\"Using incomplete received valid flags 0b10 (valid mask: 0b11)\""));
}

TEST_F(PollingGetterTest, EveryStartHasTheWholePollBudget) {
    fwup::ProductModelGetter getter(centre, 3, 1);
    // One getter serves all three reads, and each read needs its full limit of 3 polls, two
    // unready answers and the model. Polls carried over from an earlier read would make the next
    // one fail.
    for (int read = 0; read < 3; ++read) {
        pod.setProductModelNotReadyFor(2);
        Read<unsigned char> model;
        finish(getter, model);
        EXPECT_EQ(model.value, pod.identity().productModel) << read;
    }
}

TEST_F(PollingGetterTest, FailedRequestFailsTheRead) {
    pod.setOperatorLoggedIn(false);
    fwup::UpgradeableComponentValidityGetter validity(centre, 5, INTERVAL_MS);
    Read<Validity> refused;
    finish(validity, refused);
    // One refused request ends the read, although five polls are allowed: only an unready answer
    // is asked again.
    EXPECT_EQ(refused.failures, 1);

    pod.answerError(ProductModelCommand::ID, ErrorCode::FAILED);
    fwup::ProductModelGetter model(centre, 5, INTERVAL_MS);
    Read<unsigned char> failed;
    finish(model, failed);
    EXPECT_EQ(failed.failures, 1);
}

TEST_F(PollingGetterTest, CancelFailsARequestThatIsOutAndEndsAWaitSilently) {
    // The long interval leaves ample time to cancel between two polls in the second half.
    fwup::ProductModelGetter getter(centre, 5, 200);
    pod.setReplyDelayMs(30);
    Read<unsigned char> out;
    start(getter, out);
    // The request is still unanswered, so cancel() reports the failure before it returns.
    getter.cancel();
    EXPECT_EQ(out.failures, 1);
    settle(60); // the late reply changes nothing
    EXPECT_EQ(out.callbacks(), 1);

    pod.setReplyDelayMs(0);
    pod.setProductModelNotReadyFor(1);
    Read<unsigned char> waiting;
    std::size_t const before = requests(ProductModelCommand::ID);
    start(getter, waiting);
    ASSERT_TRUE(waitFor([&] { return requests(ProductModelCommand::ID) == before + 1; }));
    settle(20); // the not-ready answer is in; the getter waits 200 ms
    getter.cancel();
    // Outlasts the 200 ms interval, so a poll that was still scheduled would have reached the pod.
    // A caller that cancels during such a wait gets no callback at all.
    settle(250);
    EXPECT_EQ(waiting.callbacks(), 0);
    EXPECT_EQ(requests(ProductModelCommand::ID), before + 1);
}

TEST_F(PollingGetterTest, StartWhilePollingFailsAtOnceAndTheFirstReadGoesOn) {
    // The unready answer keeps the first read going for at least one interval; the second start is
    // refused within the call and leaves it untouched.
    pod.setProductModelNotReadyFor(1);
    fwup::ProductModelGetter getter(centre, 5, INTERVAL_MS);
    Read<unsigned char> first;
    Read<unsigned char> second;
    start(getter, first);
    start(getter, second);
    EXPECT_EQ(second.failures, 1);
    EXPECT_TRUE(capture.texts().contains("Attempt to start while busy"));
    ASSERT_TRUE(waitFor([&] { return first.callbacks() > 0; }));
    EXPECT_EQ(first.value, pod.identity().productModel);
    EXPECT_EQ(second.callbacks(), 1);
}

TEST_F(PollingGetterTest, ShortReplyNeverReachesTheGetter) {
    // The reply is too short to be passed on, so the request counts as unanswered.
    pod.answerWith(UpgradeableComponentValidityCommand::ID, {0x82, 0x00, 0x6F, 0x01, 0, 0, 0, 5});
    fwup::UpgradeableComponentValidityGetter getter(centre, 5, INTERVAL_MS);
    Read<Validity> read;
    start(getter, read);
    // The exchange's own wait for this request is 1000 ms; then it asks again.
    ASSERT_TRUE(waitFor([&] { return requests(UpgradeableComponentValidityCommand::ID) == 2; }));
    // The repeated request comes from the exchange, not from a new poll, and the getter has
    // reported nothing so far.
    EXPECT_EQ(read.callbacks(), 0);
    getter.cancel();
    EXPECT_EQ(read.failures, 1);
}

TEST_F(PollingGetterTest, CallbackMayDestroyTheGetter) {
    for (bool const fails : {false, true}) {
        // The invalid model leads to the failure callback and 7 to the result callback, so both
        // paths are tried.
        pod.identity().productModel = fails ? ProductModelCommand::NO_VALID_MODEL : 7;
        auto getter = std::make_unique<fwup::ProductModelGetter>(centre, 5, INTERVAL_MS);
        int calls = 0;
        // Destroys the getter from inside its own callback, after which the getter may not touch
        // its members again. The count goes up first, because the running functor may be destroyed
        // together with the getter.
        auto const destroy = [&] {
            ++calls;
            getter.reset();
        };
        getter->start([&](unsigned char) { destroy(); }, destroy);
        ASSERT_TRUE(waitFor([&] { return getter == nullptr; })) << fails;
        EXPECT_EQ(calls, 1);
    }
}

TEST_F(PollingGetterTest, EmptyCallbacksAreRefused) {
    fwup::ProductModelGetter getter(centre, 5, INTERVAL_MS);
    // First the result handler is empty, then the failure handler; either alone is enough for the
    // refusal.
    EXPECT_THROW(getter.start({}, [] {}), std::invalid_argument);
    try {
        getter.start([](unsigned char) {}, {});
        ADD_FAILURE();
    } catch (std::invalid_argument const& error) {
        EXPECT_STREQ(error.what(), "Handler functors can not be null");
    }
    EXPECT_EQ(requests(ProductModelCommand::ID), 0u);
}

} // namespace
