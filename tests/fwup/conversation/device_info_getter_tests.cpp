/*
 * Runs the getters that each read one device property against the emulated control pod, and checks
 * the value, the logged text and the number of callbacks. A test prepares the pod, starts a getter
 * on the fixture's centre and lets the event loop carry request and reply until a callback is
 * counted in a Read. Single values go through read(), which makes a fresh getter for each; the
 * tests about restarting, cancelling and destroying drive a getter of their own.
 */
#include "cvsw/vorlat/control/device_information_commands.h"
#include "cvsw/vorlat/control/product_type_command.h"
#include "fwup/conversation/device_info_getters.h"
#include "tests/fwup/conversation/conversation_fixture.h"

#include <optional>
#include <stdexcept>
#include <type_traits>

namespace {

using cvsw::vorlat::control::ErrorCode;
using cvu::test::EmulatedControlPod;

// Reads are fast: the pod answers within a few milliseconds, and only the failures wait.
constexpr unsigned ATTEMPTS = 3;
// Used for both time-out arguments of a getter. Reply delays in this file stay below 40 ms where
// an answer has to arrive in time.
constexpr std::uint64_t TIMEOUT_MS = 40;

// Counts the callbacks besides keeping the value, so a getter that reports twice, or reports both
// a result and a failure, is noticed.
template <typename Value> struct Read {
    std::optional<Value> value;
    int results = 0;
    int failures = 0;

    int callbacks() const { return results + failures; }
};

struct DeviceInfoGetterTest : cvu::test::ConversationTest {
    template <typename Getter> Getter make() { return Getter(centre, ATTEMPTS, TIMEOUT_MS, TIMEOUT_MS); }

    // Both lambdas refer to read, so it has to stay alive for as long as the getter can still call
    // back.
    template <typename Value, typename Getter> void start(Getter& getter, Read<Value>& read) {
        getter.start(
            [&read](auto const& value) {
                ++read.results;
                read.value = value;
            },
            [&read] { ++read.failures; });
    }

    // Starts a fresh getter and waits for its one callback.
    template <typename Getter, typename Value> Read<Value> read() {
        Getter getter = make<Getter>();
        Read<Value> read;
        start(getter, read);
        EXPECT_TRUE(waitFor([&] { return read.callbacks() > 0; }));
        // Runs the loop a little longer after the first callback, so that a surplus second one
        // would be counted by the next check.
        settle(5);
        EXPECT_EQ(read.callbacks(), 1);
        return read;
    }
};

TEST_F(DeviceInfoGetterTest, ReadsEachValueOfThePod) {
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    EXPECT_EQ((read<fwup::ProductTypeGetter, cvsw::vorlat::ProductTypeId>().value), 115);
    EXPECT_TRUE(capture.texts().contains("Received product type PELLAM_CONTROL_POD"));
    pod.setFirmware(EmulatedControlPod::Firmware::BOOTLOADER);
    EXPECT_EQ((read<fwup::ProductTypeGetter, cvsw::vorlat::ProductTypeId>().value), 114);

    // The 16-bit value behind the version has no effect.
    pod.identity().softwareBuild = 0x1234;
    EXPECT_EQ((read<fwup::SoftwareVersionGetter, fwup::Version>().value), (fwup::Version{6, 1, 2}));
    EXPECT_TRUE(capture.texts().contains("Received SW Version \"6.1.2\""));

    // 255 is the highest value of the unsigned char result, and the log has to show it as a
    // number, not as a character.
    pod.identity().hardwareRevision = 255;
    EXPECT_EQ((read<fwup::HardwareRevisionGetter, unsigned char>().value), 255);
    EXPECT_TRUE(capture.texts().contains("Received device hardware revision 255"));

    // Zero bytes and bytes with letter digits show that each byte becomes exactly two lowercase
    // digits: 16 bytes give 32 characters.
    pod.identity().serialNumber = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                   0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0xFF};
    EXPECT_EQ((read<fwup::SerialNumberGetter, QString>().value), QString("000102030405060708090a0b0c0d0eff"));
    EXPECT_TRUE(
        capture.texts().contains("Received device serial number \"000102030405060708090a0b0c0d0eff\""));
}

TEST_F(DeviceInfoGetterTest, VerificationCodeAboveItsRangeFails) {
    struct Case {
        std::uint32_t code;
        // Empty where the getter has to fail: 99999 is the last code delivered, 100000 the first
        // refused. The log shows the code either way, padded to five digits, so 42 appears as
        // 00042.
        std::optional<std::uint32_t> delivered;
        char const* shown;
    };
    for (auto const& [code, delivered, shown] : {
             Case{0, 0, "Received device UVC \"00000\""},
             Case{42, 42, "Received device UVC \"00042\""},
             Case{99999, 99999, "Received device UVC \"99999\""},
             Case{100000, std::nullopt, "Received device UVC \"100000\""},
             Case{4294967295u, std::nullopt, "Received device UVC \"4294967295\""},
         }) {
        pod.identity().userVerificationCode = code;
        auto const result = read<fwup::UserVerificationCodeGetter, fwup::UserVerificationCode>();
        EXPECT_EQ(result.value.has_value(), delivered.has_value()) << code;
        if (delivered && result.value) {
            EXPECT_EQ(result.value->value(), *delivered);
        }
        EXPECT_EQ(result.failures, delivered ? 0 : 1) << code;
        EXPECT_TRUE(capture.texts().contains(shown)) << shown;
    }
}

TEST_F(DeviceInfoGetterTest, EveryFailureOfTheExchangeIsABareFailure) {
    for (ErrorCode const code : {ErrorCode::UNAUTHORISED, ErrorCode::FAILED}) {
        pod.answerError(cvsw::vorlat::control::SerialNumberCommand::ID, code);
        auto const errored = read<fwup::SerialNumberGetter, QString>();
        EXPECT_EQ(errored.failures, 1);
    }
    pod.setSilent(true);
    // Reads a property that the loop above did not ask for, so the request count below belongs to
    // this read alone.
    auto const unanswered = read<fwup::HardwareRevisionGetter, unsigned char>();
    EXPECT_EQ(unanswered.failures, 1);
    EXPECT_EQ(requests(cvsw::vorlat::control::HardwareVersionCommand::ID), ATTEMPTS);
}

TEST_F(DeviceInfoGetterTest, StartWhileRunningFailsAtOnceAndCancelEndsTheRunningRead) {
    // Long enough that the second start finds the first read still running, yet below the 40 ms
    // time-out, so the first read succeeds.
    pod.setReplyDelayMs(30);
    auto getter = make<fwup::ProductTypeGetter>();
    Read<cvsw::vorlat::ProductTypeId> first;
    Read<cvsw::vorlat::ProductTypeId> second;
    start(getter, first);
    start(getter, second);
    // No event loop turn lies between start() and this check: the refusal has to come from within
    // the call.
    EXPECT_EQ(second.failures, 1);
    ASSERT_TRUE(waitFor([&] { return first.callbacks() > 0; }));
    EXPECT_EQ(first.value, 115);

    Read<cvsw::vorlat::ProductTypeId> cancelled;
    getter.cancel(); // idle: no callback
    start(getter, cancelled);
    getter.cancel();
    EXPECT_EQ(cancelled.failures, 1);
    // 80 ms outlasts both the 30 ms reply delay and the 40 ms time-out, so neither a late reply
    // nor a retry would go unnoticed.
    settle(80); // the late reply changes nothing
    EXPECT_EQ(cancelled.callbacks(), 1);
    EXPECT_EQ(first.callbacks() + second.callbacks(), 2);
}

TEST_F(DeviceInfoGetterTest, DestroyingARunningGetterCallsNothingAndWithdrawsItsHandler) {
    // Records the ids of messages that reach the centre without a handler. This gives the test
    // something to wait for, as the destroyed getter itself reports nothing.
    struct Listener final : cvsw::vorlat::ControlListener {
        void handlerReplaced(cvsw::vorlat::control::Group, std::uint16_t) override {}
        void groupOutOfRange(cvsw::vorlat::control::Group) override {}
        void unhandledMessage(cvsw::vorlat::control::Group, std::uint16_t id) override {
            unhandled.push_back(id);
        }
        void malformedMessage() override {}
        std::vector<std::uint16_t> unhandled;
    } listener;
    centre->setListener(&listener);
    pod.setReplyDelayMs(20);
    Read<fwup::Version> read;
    {
        // The getter dies at the end of this block while its reply is still 20 ms away.
        auto getter = make<fwup::SoftwareVersionGetter>();
        start(getter, read);
    }
    ASSERT_TRUE(waitFor([&] { return !listener.unhandled.empty(); }));
    EXPECT_EQ(listener.unhandled,
              std::vector<std::uint16_t>{cvsw::vorlat::control::SoftwareVersionCommand::ID});
    EXPECT_EQ(read.callbacks(), 0);
    // The listener is a local object and the centre outlives it, so it is detached here.
    centre->setListener(nullptr);
}

TEST_F(DeviceInfoGetterTest, EmptyCallbacksAreRefused) {
    auto getter = make<fwup::ProductTypeGetter>();
    std::function<void(cvsw::vorlat::ProductTypeId const&)> const onResult = [](auto const&) {
    };
    std::function<void()> const onFailure = [] {
    };
    // Each pair leaves out one of the two callbacks. Deduction drops the const, which gives both
    // pairs the same type, as the braced range requires.
    for (auto const& [result, failure] :
         {std::pair{onResult, decltype(onFailure){}}, std::pair{decltype(onResult){}, onFailure}}) {
        try {
            getter.start(result, failure);
            // Reached only if start() did not throw; otherwise a missing exception would go
            // unnoticed.
            ADD_FAILURE();
        } catch (std::invalid_argument const& error) {
            EXPECT_STREQ(error.what(), "Handler functors can not be null");
        }
    }
    EXPECT_EQ(requests(cvsw::vorlat::control::ProductTypeCommand::ID), 0u);
}

} // namespace
