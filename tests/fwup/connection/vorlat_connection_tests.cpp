/*
 * Drives VorlatConnection against a fake HID device to pin down how connections are opened and
 * shared by location and how process() moves frames. Outgoing frames come from the queues of the
 * control centres and from sendFrame, and are compared with what the device received. Incoming
 * frames are queued on the device, then process() passes them to the subscribed centres and to the
 * handler given to that call. Later tests change subscriptions, throw, call process() again or
 * release the connection from inside a callback.
 */
#include "fwup/connection/detector_location.h"
#include "fwup/connection/vorlat_connection.h"
#include "tests/fwup/connection/connection_test_support.h"
#include "tests/support/message_capture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <stdexcept>

namespace fwup::test {
namespace {

// Each reply is its request with the top bit of the first byte set, 0x02 becoming 0x82. The last
// byte tells the messages apart.
Bytes const GET_A{0x02, 0x00, 0x01};
Bytes const GET_B{0x02, 0x00, 0x02};
Bytes const GET_C{0x02, 0x00, 0x03};
Bytes const REPLY_A{0x82, 0x00, 0x01};
Bytes const REPLY_B{0x82, 0x00, 0x02};
Bytes const REPLY_C{0x82, 0x00, 0x03};

ReceivedFrame control(Bytes const& message)
{
    return {frame_type::CONTROL, message};
}

// This connect() hides the one of the base class that takes a location, so the call inside has to
// be qualified.
class VorlatConnectionTest : public HidDeviceTest {
protected:
    std::shared_ptr<VorlatConnection> connect() { return HidDeviceTest::connect(device.location()); }
};

// The device is present on the bus, so the null results come from the lack of a registered
// factory. This is why the bus and device are set up by hand instead of by the fixture.
TEST(VorlatConnectionWithoutFactoriesTest, OpensNothing)
{
    FakeHidBus bus;
    ScopedHidApiOverride hidOverride(bus);
    FakeVorlatDevice device(bus, QStringLiteral("/dev/hidraw0"));

    EXPECT_EQ(VorlatConnection::establishConnection(device.location()), nullptr);
    EXPECT_EQ(VorlatConnection::establishConnection(TAMBER_TUNNEL_LOCATION_PREFIX + device.location()),
              nullptr);
}

TEST_F(VorlatConnectionTest, OpensWhatTheFirstAcceptingFactoryServes)
{
    struct Case {
        QString location;
        bool opens;
    };
    QString const absent = QStringLiteral("HID::0x1a2b::0x1111::/dev/hidraw9");
    for (auto const& [location, opens] : {
             Case{device.location(), true},
             Case{TAMBER_TUNNEL_LOCATION_PREFIX + device.location(), true},
             Case{absent, false},
             Case{TAMBER_TUNNEL_LOCATION_PREFIX + absent, false},
             Case{QStringLiteral("SRL::0x1a2b::0x1301::ttyACM0::/dev/ttyACM0"), false},
             Case{QStringLiteral("no location"), false},
         }) {
        SCOPED_TRACE(location.toStdString());
        // The connection ends with each pass of the loop and closes its handle, so the handle
        // count of one row does not carry over into the next.
        auto const connection = VorlatConnection::establishConnection(location);
        EXPECT_EQ(connection != nullptr, opens);
        EXPECT_EQ(device.hid().openHandleCount(), opens ? 1 : 0);
    }
}

TEST_F(VorlatConnectionTest, SecondOpenOfALocationSharesTheConnectionUntilReleased)
{
    auto first = connect();
    auto second = connect();
    EXPECT_EQ(first, second);
    EXPECT_EQ(device.hid().openHandleCount(), 1);

    // Both owners have to let go before the handle is closed.
    first.reset();
    second.reset();
    EXPECT_EQ(device.hid().openHandleCount(), 0);
    auto const third = connect();

    EXPECT_EQ(device.hid().openHandleCount(), 1);
    // Three connects opened the path twice, as the second one shared the open connection.
    EXPECT_EQ(bus.pathOpenRequests().size(), 2);
}

TEST_F(VorlatConnectionTest, ConnectionToAVanishedDeviceIsNotHandedOutAgain)
{
    // Held to the end of the test, so the later opens return something else because this
    // connection is closed, not because it is gone.
    auto const lost = connect();
    device.hid().unplug();
    // The loss is noticed when process() works on the unplugged device, and isOpen() turns false
    // after that.
    lost->sendFrame(0x01, QByteArray("x"));
    lost->process();
    EXPECT_FALSE(lost->isOpen());

    EXPECT_EQ(VorlatConnection::establishConnection(device.location()), nullptr);

    // The new device takes the same path, so the location is unchanged and must now open a fresh
    // connection.
    FakeVorlatDevice replugged(bus, device.hid().info().path);
    auto const fresh = VorlatConnection::establishConnection(device.location());
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, lost);
    EXPECT_TRUE(fresh->isOpen());
}

TEST_F(VorlatConnectionTest, ControlMessagesLeaveFirstOnePerCycleAndFivesCyclesPerProcess)
{
    auto const connection = connect();
    RecordingCentre first;
    RecordingCentre second;
    connection->addControlCentre(first.centre);
    connection->addControlCentre(second.centre);
    // Queued before the control messages and still the last to leave, since control messages go
    // first.
    connection->sendFrame(0x01, QByteArray("\x55", 1));
    first.centre->queueMessage(GET_A);
    // Queued before GET_B but sent after it: the queue of the first centre is emptied before the
    // second centre gets its turn.
    second.centre->queueMessage(GET_C);
    first.centre->queueMessage(GET_B);

    // Encode, write, encode, write, encode: two frames reach the device.
    connection->process();
    // Each cycle reads the device once, so the read count equals the number of cycles. The fifth
    // cycle has encoded GET_C without writing it, which is why that frame appears after the next
    // process().
    EXPECT_EQ(device.hid().readCount(), VorlatConnection::PUMP_CYCLES_PER_PROCESS);
    EXPECT_EQ(device.received(), (std::vector{control(GET_A), control(GET_B)}));

    connection->process();
    EXPECT_EQ(device.received(),
              (std::vector{control(GET_A), control(GET_B), control(GET_C), {0x01, {0x55}}}));
}

TEST_F(VorlatConnectionTest, IdleProcessStopsAfterOneCycle)
{
    auto const connection = connect();

    connection->process();

    // A cycle that finds nothing to do ends the call, so one read is made instead of five.
    EXPECT_EQ(device.hid().readCount(), 1);
}

TEST_F(VorlatConnectionTest, ReceivedFramesGoToEveryCentreAndToTheHandlerOfThatProcess)
{
    auto const connection = connect();
    RecordingCentre first;
    RecordingCentre second;
    connection->addControlCentre(first.centre);
    connection->addControlCentre(second.centre);
    RecordingFrameHandler handler;
    Bytes const tunnelData{0x01, 0xFF, 0x82, 0x00, 0x14};
    device.sendFrames({{frame_type::TUNNEL_DATA, tunnelData}, control(REPLY_A)});

    connection->process(handler);
    // This frame is read by a process() without a handler. The earlier handler must not see it,
    // while the centres do.
    device.sendFrame(frame_type::CONTROL, REPLY_B);
    connection->process();

    EXPECT_EQ(handler.frames,
              (std::vector<ReceivedFrame>{{frame_type::TUNNEL_DATA, tunnelData}, control(REPLY_A)}));
    EXPECT_EQ(first.messages, (std::vector{tunnelData, REPLY_A, REPLY_B}));
    EXPECT_EQ(second.messages, first.messages);
}

TEST_F(VorlatConnectionTest, CentresAreServedPerSubscriptionAndDroppedWhenDestroyed)
{
    auto const connection = connect();
    RecordingCentre twice;
    auto gone = std::make_unique<RecordingCentre>();
    connection->addControlCentre(twice.centre);
    connection->addControlCentre(gone->centre);
    connection->addControlCentre(twice.centre);
    // Destroyed without being unsubscribed, so both process() calls below have to get past a
    // subscription whose centre is gone.
    gone.reset();

    device.sendFrame(frame_type::CONTROL, REPLY_A);
    connection->process();
    // Takes away one of the two subscriptions, so REPLY_A arrived twice and REPLY_B arrives once.
    connection->removeControlCentre(twice.centre);
    device.sendFrame(frame_type::CONTROL, REPLY_B);
    connection->process();

    EXPECT_EQ(twice.messages, (std::vector{REPLY_A, REPLY_A, REPLY_B}));
}

TEST_F(VorlatConnectionTest, HandlersMaySubscribeAndUnsubscribeWhileFramesAreDispatched)
{
    auto const connection = connect();
    RecordingCentre changer;
    RecordingCentre removed;
    RecordingCentre added;
    connection->addControlCentre(changer.centre);
    connection->addControlCentre(removed.centre);
    changer.reaction = [&](Bytes const&) {
        if (changer.messages.size() > 1)
            return;
        // Both changes happen while REPLY_A is being dispatched. The removed centre, whose turn
        // was still to come, no longer gets even that frame, and the added one starts with
        // REPLY_B.
        connection->removeControlCentre(removed.centre);
        connection->addControlCentre(added.centre);
    };
    device.sendFrames({control(REPLY_A), control(REPLY_B)});

    connection->process();

    EXPECT_EQ(changer.messages, (std::vector{REPLY_A, REPLY_B}));
    EXPECT_TRUE(removed.messages.empty());
    EXPECT_EQ(added.messages, std::vector<Bytes>{REPLY_B});
}

TEST_F(VorlatConnectionTest, FailingHandlerIsLoggedAndTheOthersAreStillServed)
{
    auto const connection = connect();
    RecordingCentre failing;
    RecordingCentre other;
    connection->addControlCentre(failing.centre);
    connection->addControlCentre(other.centre);
    // The failing centre is served first. Its exception must be caught for each delivery, or the
    // other centre would miss both replies and process() would throw.
    failing.reaction = [](Bytes const&) { throw std::runtime_error("handler broke"); };
    cvu::test::MessageCapture capture;
    device.sendFrames({control(REPLY_A), control(REPLY_B)});

    connection->process();

    EXPECT_EQ(other.messages, (std::vector{REPLY_A, REPLY_B}));
    EXPECT_TRUE(capture.contains(QStringLiteral("handler broke")));
}

// Installation waits run a nested event loop, and pump, from inside a reply handler.
TEST_F(VorlatConnectionTest, NestedProcessKeepsTheFrameOrderAndDeliversEachFrameOnce)
{
    auto const connection = connect();
    RecordingCentre centre;
    connection->addControlCentre(centre.centre);
    centre.reaction = [&](Bytes const& message) {
        // Just REPLY_A pumps again. The other replies return here, so the nesting goes no deeper
        // than one level.
        if (message != REPLY_A)
            return;
        // A fourth frame arrives while REPLY_B and REPLY_C are still waiting. It must come after
        // them, and none of the four may be lost or repeated by the inner process().
        device.sendFrame(frame_type::CONTROL, Bytes{0x82, 0x00, 0x04});
        connection->process();
        QCoreApplication::processEvents();
    };
    device.sendFrames({control(REPLY_A), control(REPLY_B), control(REPLY_C)});

    connection->process();

    EXPECT_EQ(centre.messages, (std::vector{REPLY_A, REPLY_B, REPLY_C, Bytes{0x82, 0x00, 0x04}}));
}

TEST_F(VorlatConnectionTest, ConnectionReleasedFromItsOwnCallbackLivesUntilProcessReturns)
{
    auto connection = connect();
    RecordingCentre centre;
    connection->addControlCentre(centre.centre);
    // Drops the last outside owner while process() is running. The call still has to deliver
    // REPLY_B, for which this reset does nothing more.
    centre.reaction = [&](Bytes const&) { connection.reset(); };
    device.sendFrames({control(REPLY_A), control(REPLY_B)});
    // The raw pointer is for starting the call. It must not be used afterwards, as the connection
    // is gone by then and its handle closed.
    auto* const pumped = connection.get();

    pumped->process();

    EXPECT_EQ(centre.messages, (std::vector{REPLY_A, REPLY_B}));
    EXPECT_EQ(device.hid().openHandleCount(), 0);
}

} // namespace
} // namespace fwup::test
