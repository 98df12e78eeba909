/*
 * Exercises the control centre in both directions. Outbound, take() pulls one frame at a time and
 * returns its payload as an optional, so that an empty message differs from no message. Inbound, a
 * message passes the intercept function, then goes to the handler registered for its group and id,
 * or to the fallback function if there is none; problems end up as short texts in the recording
 * listener. The last tests change or destroy the centre from within a running handler.
 */
#include "cvsw/vorlat/control_centre.h"
#include "tests/support/sample_commands.h"
#include "tests/support/vorlat_test_doubles.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace cvsw::vorlat;
using control::Mode;
using cvu::test::BareCommand;
using cvu::test::Bytes;
using cvu::test::WordsCommand;

// Turns each listener call into one text such as "unhandled 3 5" (group, then id), so tests can
// compare the calls and their order as plain strings.
class RecordingListener final : public ControlListener {
public:
    void handlerReplaced(control::Group group, std::uint16_t id) override { add("replaced", group, id); }
    void groupOutOfRange(control::Group group) override {
        events.push_back("outOfRange " + std::to_string(group));
    }
    void unhandledMessage(control::Group group, std::uint16_t id) override { add("unhandled", group, id); }
    void malformedMessage() override { events.push_back("malformed"); }

    std::vector<std::string> events;

private:
    void add(char const* what, control::Group group, std::uint16_t id) {
        events.push_back(std::string(what) + " " + std::to_string(group) + " " + std::to_string(id));
    }
};

struct ControlCentreTest : testing::Test {
    void SetUp() override { centre->setListener(&listener); }

    void dispatch(Bytes const& message) { centre->dispatch(message.data(), message.size()); }

    // The next outbound frame's payload, or nothing.
    std::optional<Bytes> take(Buffer& output) {
        std::uint8_t type = 0;
        output.clear();
        // False covers both an empty queue and a message that does not fit, so nullopt alone does
        // not prove that nothing is waiting.
        if (!centre->takeOutboundFrame(notifier, type, output))
            return std::nullopt;
        EXPECT_EQ(type, frame_type::CONTROL);
        return cvu::test::bytes_of(output);
    }
    std::optional<Bytes> take() {
        BasicStdVectorBuffer<> output;
        return take(output);
    }

    std::shared_ptr<ControlCentre> centre = std::make_shared<ControlCentre>();
    RecordingListener listener;
    cvu::test::CountingNotifier notifier;
};

TEST_F(ControlCentreTest, HigherQueuesOvertakeAndEachQueueKeepsItsOrder) {
    // The default priority lies between HIGH and LOW: 4 leaves first, then 1 and 2, then 3. The
    // empty message is still a frame and comes out as Bytes{}.
    centre->queueMessage({1});
    centre->queueMessage({2});
    centre->queueMessage({3}, ControlCentre::Priority::LOW);
    centre->queueMessage({4}, ControlCentre::Priority::HIGH);
    centre->queueMessage({}, ControlCentre::Priority::LOW);
    for (Bytes expected : {Bytes{4}, Bytes{1}, Bytes{2}, Bytes{3}, Bytes{}})
        EXPECT_EQ(take(), expected);
    EXPECT_EQ(take(), std::nullopt);
}

TEST_F(ControlCentreTest, MessageWithoutRoomIsLost) {
    centre->queueMessage({1, 2});
    centre->queueMessage({3});
    // With one byte of room, {1, 2} does not fit and the first call gives nothing although {3} is
    // waiting. That call has already taken the message off the queue, so the second gets {3}.
    cvu::test::LimitedBuffer tooSmall(1);
    EXPECT_EQ(take(tooSmall), std::nullopt);
    EXPECT_EQ(take(tooSmall), Bytes{3});
}

TEST_F(ControlCentreTest, DispatchesByGroupAndIdWithModeAndBody) {
    std::vector<Mode> modes;
    centre->setHandler<BareCommand>(
        [&](std::unique_ptr<BareCommand>&& command) { modes.push_back(command->mode); });
    dispatch({0x02, 0x00, 0x05});
    dispatch({0x82, 0x00, 0x05, 0xAA}); // bytes after the (empty) body are ignored
    dispatch({0x03, 0x00, 0x05});       // group 3 has no such entry
    EXPECT_EQ(modes, (std::vector{Mode::GET, Mode::INF}));
    EXPECT_EQ(listener.events, std::vector<std::string>{"unhandled 3 5"});
}

TEST_F(ControlCentreTest, ProblemsGoToTheListener) {
    centre->setHandler<WordsCommand>([](std::unique_ptr<WordsCommand>&&) { FAIL() << "must not be called"; });
    struct Case {
        Bytes message;
        std::string event;
    };
    // The group is the low six bits of the first byte, so 0x3F means 63. Group 1 is in range and
    // merely lacks an entry, while two bytes are too short for a header.
    for (auto const& [message, event] : {
             Case{{0x07, 0x00, 0x01}, "outOfRange 7"}, Case{{0x3F, 0x00, 0x01}, "outOfRange 63"},
             Case{{0x02, 0x00}, "malformed"}, Case{{0x01, 0x00, 0x14}, "unhandled 1 20"},
             Case{{0x82, 0x00, 0x14, 0x00, 0x73, 0x00, 0x01, 0x00}, "malformed"}, // INF body one byte short
         }) {
        listener.events.clear();
        dispatch(message);
        EXPECT_EQ(listener.events, std::vector{event}) << event;
    }
}

TEST_F(ControlCentreTest, SecondHandlerReplacesTheFirst) {
    std::string calls;
    centre->setHandler<BareCommand>([&](auto&&) { calls += "first "; });
    centre->setHandler<BareCommand>([&](auto&&) { calls += "second "; });
    EXPECT_EQ(listener.events, std::vector<std::string>{"replaced 2 5"});

    // Refusing an empty function leaves the existing entry alone: the second handler still answers
    // the next dispatch.
    EXPECT_THROW(centre->setHandler<BareCommand>(std::function<void(std::unique_ptr<BareCommand> &&)>()),
                 std::invalid_argument);
    dispatch({0x82, 0x00, 0x05});
    EXPECT_EQ(calls, "second ");

    centre->removeHandler(2, BareCommand::ID);
    centre->removeHandler(2, BareCommand::ID); // absent: no error, nothing reported
    dispatch({0x82, 0x00, 0x05});
    EXPECT_EQ(calls, "second ");
    EXPECT_EQ(listener.events.back(), "unhandled 2 5");
}

TEST_F(ControlCentreTest, TokenRemovesOnlyItsOwnRegistration) {
    std::string calls;
    auto const first = centre->setHandler<BareCommand>([&](auto&&) { calls += "first "; });
    auto const second = centre->setHandler<BareCommand>([&](auto&&) { calls += "second "; });
    EXPECT_NE(first, second);
    // Removal compares the token with that of the current entry, so an owner that cleans up late
    // cannot remove a handler set after its own.
    centre->removeHandler(2, BareCommand::ID, first); // replaced already: the second one stays
    dispatch({0x82, 0x00, 0x05});
    centre->removeHandler(2, BareCommand::ID, second);
    dispatch({0x82, 0x00, 0x05});
    EXPECT_EQ(calls, "second ");
    EXPECT_EQ(listener.events.back(), "unhandled 2 5");
}

TEST_F(ControlCentreTest, InterceptSeesMessagesFirstAndFallbackTakesTheRest) {
    std::vector<std::string> seen;
    centre->setInterceptFunction(
        [&](Mode mode, control::Group, std::uint16_t id, std::uint8_t const*, std::size_t length) {
            seen.push_back("intercept " + std::to_string(id) + " " + control::to_cstr(mode) + " " +
                           std::to_string(length));
            // Returning true ends the handling, so id 16 reaches neither the fallback nor the
            // listener; false lets the message go on.
            return id == 0x10;
        });
    centre->setFallbackFunction([&](Mode, control::Group, std::uint16_t id, std::uint8_t const*,
                                    std::size_t) { seen.push_back("fallback " + std::to_string(id)); });
    centre->setHandler<BareCommand>([&](auto&&) { seen.push_back("handler"); });
    centre->setHandler<cvu::test::SessionCommand>([&](auto&&) { seen.push_back("taken by intercept"); });

    dispatch({0x82, 0x00, 0x10, 0x01});
    dispatch({0xC2, 0x00, 0x05});
    dispatch({0x02, 0x00, 0x99});
    // The length leaves out the three header bytes, so the four-byte message reports 1. With a
    // fallback set, id 153 goes there and is not reported as unhandled.
    EXPECT_EQ(seen, (std::vector<std::string>{"intercept 16 INF 1", "intercept 5 ERR 0", "handler",
                                              "intercept 153 GET 0", "fallback 153"}));
    EXPECT_TRUE(listener.events.empty());
}

TEST_F(ControlCentreTest, HandlerMayReplaceOrRemoveEntriesWhileItRuns) {
    // The captured text lives in the running handler: it must survive the handler's own replacement.
    std::vector<std::string> log;
    // A text of 64 characters is too long for the usual in-object storage of std::string, so it
    // sits on the heap and a handler destroyed too early would read freed memory.
    std::string const name(64, 'x');
    centre->setHandler<WordsCommand>([&, name](std::unique_ptr<WordsCommand>&&) {
        centre->setHandler<WordsCommand>([&](auto&&) { log.push_back("replacement"); });
        centre->removeHandler(2, BareCommand::ID);
        log.push_back(name.substr(0, 1));
    });
    centre->setHandler<BareCommand>([&](auto&&) { log.push_back("bare"); });
    centre->setHandler<cvu::test::ChunkCommand>([&](auto&&) {
        centre->removeHandler(2, cvu::test::ChunkCommand::ID);
        log.push_back("removed itself");
    });

    // The first message logs "x" and drops the entry for id 5, the second meets the replacement,
    // and the third finds no handler, so "bare" is not logged. The chunk handler logs once and is
    // gone for the fifth.
    dispatch({0x02, 0x00, 0x14});
    dispatch({0x02, 0x00, 0x14});
    dispatch({0x02, 0x00, 0x05});
    dispatch({0x02, 0x00, 0x4E, 0x00, 0x07});
    dispatch({0x02, 0x00, 0x4E, 0x00, 0x07});
    EXPECT_EQ(log, (std::vector<std::string>{"x", "replacement", "removed itself"}));
}

TEST_F(ControlCentreTest, HandlerMayDropTheLastOwnerAndDispatchAgain) {
    int calls = 0;
    // The nested call resets the last shared_ptr while two dispatch calls are still on the stack,
    // so centre and handler must stay alive until both return.
    centre->setHandler<BareCommand>([&](auto&&) {
        if (++calls == 1)
            dispatch({0x02, 0x00, 0x05}); // nested dispatch on the same centre
        else
            centre.reset();
    });
    dispatch({0x02, 0x00, 0x05});
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(centre, nullptr);
}

} // namespace
