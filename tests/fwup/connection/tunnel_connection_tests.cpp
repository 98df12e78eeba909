/*
 * Tests connections tunnelled through a control pod to a device behind it, with a fake device
 * recording and answering frames. A tunnel location is a TNLV3 prefix followed by the parent's
 * location. The tunnel announces itself with two set-up frames, then wraps each outgoing frame in
 * a data frame on the parent's link and unwraps the incoming ones meant for it. Pumping either
 * connection moves the traffic of both, which matters when a tunnel is released from its own
 * callback.
 */
#include "fwup/connection/detector_location.h"
#include "fwup/connection/vorlat_connection.h"
#include "tests/fwup/connection/connection_test_support.h"

#include <gtest/gtest.h>

namespace fwup::test {
namespace {

// Requests and replies differ in the mode bits of the first byte, 0x02 against 0x82. The ids
// 0x0014 and 0x0015 tell pod traffic from tunnel traffic, so a message delivered to the wrong
// centre is noticed.
Bytes const GET_POD{0x02, 0x00, 0x14};
Bytes const REPLY_POD{0x82, 0x00, 0x14};
Bytes const GET_TAMBER{0x02, 0x00, 0x15};
Bytes const REPLY_TAMBER{0x82, 0x00, 0x15};

// The left operand is taken by value, so appending to it leaves the caller's bytes unchanged.
Bytes operator+(Bytes left, Bytes const& right)
{
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

class TunnelConnectionTest : public HidDeviceTest {
protected:
    std::shared_ptr<VorlatConnection> openPod() { return connect(device.location()); }
    // The prefix stands for channel 1, facet OUT and forwarding port 0, which is where the channel
    // digit 1 in the headers below comes from.
    QString tamberLocation() const { return TAMBER_TUNNEL_LOCATION_PREFIX + device.location(); }
};

TEST_F(TunnelConnectionTest, SetUpFramesNameTheChannelAndForwardingPortCappedAtFifteen)
{
    struct Case {
        char const* prefix;
        Bytes open;
        Bytes forward;
    };
    // The second byte carries the channel, and the third byte of the second frame the forwarding
    // port. Channel 20 and port 300 both come out as 0x0F, port 7 stays 0x07, and channel 256
    // gives 0x00 because only its low byte counts.
    for (auto const& [prefix, open, forward] : {
             Case{"TNLV3::1::OUT::0::", {0x42, 0x01, 0xA2}, {0x44, 0x01, 0x00}},
             Case{"TNLV3::20::IN::300::", {0x42, 0x0F, 0xA2}, {0x44, 0x0F, 0x0F}},
             Case{"TNLV3::256::OUT::7::", {0x42, 0x00, 0xA2}, {0x44, 0x00, 0x07}},
         }) {
        SCOPED_TRACE(prefix);
        device.clearReceived();
        auto const pod = openPod();
        auto const tunnel = VorlatConnection::establishTunnelOnConnection(pod, QString::fromLatin1(prefix) +
                                                                                   device.location());
        ASSERT_NE(tunnel, nullptr);

        // The parent is pumped, not the tunnel, as the set-up frames travel over its link.
        EXPECT_TRUE(pump_until(*pod, [&] { return device.received().size() >= 2; }));

        // Whole lists are compared, so the order of the two frames is checked too, and a third
        // frame would fail the test.
        EXPECT_EQ(device.received(), (std::vector<ReceivedFrame>{{frame_type::TUNNEL_SETUP, open},
                                                                 {frame_type::TUNNEL_SETUP, forward}}));
    }
}

TEST_F(TunnelConnectionTest, NoTunnelWithoutParentOrTunnelLocation)
{
    auto const pod = openPod();

    // A tunnel needs both a parent and a location with the tunnel prefix; lacking either gives
    // null.
    EXPECT_EQ(VorlatConnection::establishTunnelOnConnection(nullptr, tamberLocation()), nullptr);
    EXPECT_EQ(VorlatConnection::establishTunnelOnConnection(pod, device.location()), nullptr);
}

TEST_F(TunnelConnectionTest, QueuedMessagesLeaveAsDataFramesOfTheChannelAndFacet)
{
    struct Case {
        char const* prefix;
        std::uint8_t header;
    };
    // The low four bits of the header hold the channel and 0x10 marks the facet OUT: channel 1 OUT
    // gives 0x11, channel 3 IN gives 0x03.
    for (auto const& [prefix, header] : {Case{"TNLV3::1::OUT::0::", 0x11}, Case{"TNLV3::3::IN::0::", 0x03}}) {
        SCOPED_TRACE(prefix);
        device.clearReceived();
        auto const tunnel =
            VorlatConnection::establishConnection(QString::fromLatin1(prefix) + device.location());
        ASSERT_NE(tunnel, nullptr);
        RecordingCentre centre;
        tunnel->addControlCentre(centre.centre);
        centre.centre->queueMessage(GET_POD);

        // The two set-up frames come first, so the data frame is the third, at index 2.
        EXPECT_TRUE(pump_until(*tunnel, [&] { return device.received().size() >= 3; }));

        ASSERT_EQ(device.received().size(), 3u);
        // After the header comes the type of the inner frame, here 0xFF for control, and then the
        // message itself.
        EXPECT_EQ(device.received()[2],
                  (ReceivedFrame{frame_type::TUNNEL_DATA, Bytes{header, 0xFF} + GET_POD}));
    }
}

TEST_F(TunnelConnectionTest, TakesOnlyInboundDataFramesOfItsChannel)
{
    struct Case {
        std::uint8_t type;
        Bytes payload;
        bool dispatched;
    };
    auto const tunnel = VorlatConnection::establishConnection(tamberLocation());
    ASSERT_NE(tunnel, nullptr);
    RecordingCentre centre;
    tunnel->addControlCentre(centre.centre);
    // A frame is taken when it is a data frame, its low four bits name channel 1 and the 0x10 bit
    // is clear. So 0x11 is refused for its direction and 0x02 for its channel, while 0x21 passes
    // because bit 0x20 plays no part. A payload of one byte has no inner type and is dropped.
    for (auto const& [type, payload, dispatched] : {
             Case{frame_type::TUNNEL_DATA, Bytes{0x01, 0xFF} + REPLY_POD, true},
             Case{frame_type::TUNNEL_DATA, Bytes{0x11, 0xFF} + REPLY_POD, false},
             Case{frame_type::TUNNEL_DATA, Bytes{0x02, 0xFF} + REPLY_POD, false},
             Case{frame_type::TUNNEL_DATA, Bytes{0x01}, false},
             Case{frame_type::TUNNEL_SETUP, Bytes{0x01, 0xFF} + REPLY_POD, false},
             Case{frame_type::TUNNEL_DATA, Bytes{0x21, 0xFF} + REPLY_POD, true},
         }) {
        SCOPED_TRACE(testing::PrintToString(payload));
        centre.messages.clear();
        device.sendFrame(type, payload);

        // One call must be enough. Waiting for a message would only run out the time in the cases
        // where none may come.
        tunnel->process();

        EXPECT_EQ(centre.messages, dispatched ? std::vector<Bytes>{REPLY_POD} : std::vector<Bytes>{});
    }
}

TEST_F(TunnelConnectionTest, InnerFramesOfOtherTypesGoOnlyToTheFrameHandler)
{
    auto const tunnel = VorlatConnection::establishConnection(tamberLocation());
    ASSERT_NE(tunnel, nullptr);
    RecordingCentre centre;
    tunnel->addControlCentre(centre.centre);
    RecordingFrameHandler handler;
    // The first inner frame has type 0xF0, which is not control; the second is an ordinary reply.
    device.sendFrames({{frame_type::TUNNEL_DATA, {0x01, 0xF0, 0xAA, 0xBB}},
                       {frame_type::TUNNEL_DATA, Bytes{0x01, 0xFF} + REPLY_POD}});

    tunnel->process(handler);

    // The handler sees both frames with the tunnel header removed and the inner type in place of
    // TUNNEL_DATA, while the centre gets only the control message.
    EXPECT_EQ(handler.frames,
              (std::vector<ReceivedFrame>{{0xF0, {0xAA, 0xBB}}, {frame_type::CONTROL, REPLY_POD}}));
    EXPECT_EQ(centre.messages, std::vector<Bytes>{REPLY_POD});
}

// Pumped itself, the tunnel lives until its process returns; pumped through its parent, until the frame
// that released it has been handled.
TEST_F(TunnelConnectionTest, TunnelReleasedFromItsOwnCallbackLivesWhileItIsBusy)
{
    // Held across both rounds, so the link stays open when a tunnel goes away.
    auto const pod = openPod();
    for (bool const throughParent : {false, true}) {
        SCOPED_TRACE(throughParent);
        auto tunnel = VorlatConnection::establishConnection(tamberLocation());
        ASSERT_NE(tunnel, nullptr);
        // Watches the tunnel without owning it; a second shared pointer would keep it alive and
        // defeat the test.
        std::weak_ptr<VorlatConnection> const watched = tunnel;
        RecordingCentre centre;
        tunnel->addControlCentre(centre.centre);
        // Gives up the test's only reference while process is still on the stack. On a second
        // message the pointer is already empty and the reset does nothing.
        centre.reaction = [&](Bytes const&) { tunnel.reset(); };
        auto const tunnelled = Bytes{0x01, 0xFF} + REPLY_POD;
        device.sendFrames({{frame_type::TUNNEL_DATA, tunnelled}, {frame_type::TUNNEL_DATA, tunnelled}});
        // A raw pointer, as a shared one would prolong the tunnel's life beyond the callback.
        auto* const pumped = throughParent ? pod.get() : tunnel.get();

        pumped->process();

        // Two frames are waiting. Pumped itself, the tunnel handles both before process returns;
        // pumped through the pod, it is gone after the first, so the second finds no receiver and
        // the count stays at one.
        EXPECT_EQ(centre.messages.size(), throughParent ? 1u : 2u);
        EXPECT_TRUE(watched.expired());
    }
}

// The identifier talks to the control pod and to the sub-system behind it at the same time.
TEST_F(TunnelConnectionTest, PodAndTunnelShareOneLinkAndEachGetsItsRepliesWhoeverPumps)
{
    auto const pod = openPod();
    auto const tamber = VorlatConnection::establishConnection(tamberLocation());
    ASSERT_NE(tamber, nullptr);
    // Two connections but one open device: the tunnel reuses the link of the pod that is already
    // open.
    EXPECT_EQ(device.hid().openHandleCount(), 1);
    EXPECT_EQ(VorlatConnection::establishConnection(tamberLocation()), tamber);
    // The device answers each request on the path it came by: a request with tunnel header 0x11
    // gets its reply under 0x01, the inbound form for the same channel.
    device.setFrameHandler([this](ReceivedFrame const& frame) {
        if (frame == ReceivedFrame{frame_type::CONTROL, GET_POD})
            device.sendFrame(frame_type::CONTROL, REPLY_POD);
        if (frame == ReceivedFrame{frame_type::TUNNEL_DATA, Bytes{0x11, 0xFF} + GET_TAMBER})
            device.sendFrame(frame_type::TUNNEL_DATA, Bytes{0x01, 0xFF} + REPLY_TAMBER);
    });
    RecordingCentre podCentre;
    RecordingCentre tamberCentre;
    pod->addControlCentre(podCentre.centre);
    tamber->addControlCentre(tamberCentre.centre);
    auto const bothAnswered = [&] {
        auto const& pods = podCentre.messages;
        // The pod's replies are counted by value, so other messages may reach its centre, whereas
        // the tunnel's centre must hold exactly one message.
        return std::count(pods.begin(), pods.end(), REPLY_POD) == 1 && tamberCentre.messages.size() == 1;
    };

    for (auto* pumped : {pod.get(), tamber.get()}) {
        podCentre.messages.clear();
        tamberCentre.messages.clear();
        podCentre.centre->queueMessage(GET_POD);
        tamberCentre.centre->queueMessage(GET_TAMBER);
        // Gives the tunnel one turn to take the request queued at its own centre, so that it is
        // already on its way in the round that then pumps only the pod.
        tamber->process();

        EXPECT_TRUE(pump_until(*pumped, bothAnswered));

        EXPECT_EQ(tamberCentre.messages, std::vector<Bytes>{REPLY_TAMBER});
    }
}

} // namespace
} // namespace fwup::test
