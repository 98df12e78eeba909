/*
 * Tests the serial factory, its endpoint and a whole connection over a pseudo-terminal, without
 * hardware. The code under test opens the slave by name as a serial port, while the test plays the
 * device on the master, framing and unframing its bytes with a codec of its own. Reads from the
 * master do not block, so one thread can serve both ends in turn. Data moves only while the test
 * pumps the connection and drains the master.
 */
#include "cvsw/vorlat/dle16_escaped_codec.h"
#include "cvsw/vorlat/mcobs1_codec.h"
#include "cvsw/vorlat/seven_e_demarcated_codec.h"
#include "fwup/connection/serial_connection_mechanism_factory.h"
#include "fwup/connection/serial_port_endpoint.h"
#include "fwup/connection/vorlat_connection.h"
#include "tests/fwup/connection/connection_test_support.h"
#include "tests/support/message_capture.h"

#include <QDeadlineTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <array>
#include <functional>

namespace fwup::test {
namespace {

using cvu::test::buffer_of;
using cvu::test::CountingNotifier;

// Both ends of a pseudo-terminal: the port opens the slave by name, the test plays the device on the master.
class PseudoTerminal {
public:
    // openpty writes the slave's path into the name buffer. The slave descriptor is closed at once
    // because the port opens the terminal by that name. The master is made non-blocking so that a
    // read with nothing waiting returns instead of hanging the test.
    PseudoTerminal()
    {
        std::array<char, 128> name{};
        int slave = -1;
        if (openpty(&master_, &slave, name.data(), nullptr, nullptr) != 0)
            ADD_FAILURE() << "openpty failed";
        ::close(slave);
        slaveName_ = QString::fromLatin1(name.data());
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~PseudoTerminal() { closeMaster(); }
    // A copy would own the same descriptor and close it a second time.
    PseudoTerminal(PseudoTerminal const&) = delete;
    PseudoTerminal& operator=(PseudoTerminal const&) = delete;

    QString const& slaveName() const { return slaveName_; }
    // The marker %2 occurs twice, so the slave's path serves as both port name and device path:
    // product 0x1310 on /dev/pts/5 gives SRL::0x1a2b::0x1310::/dev/pts/5::/dev/pts/5.
    QString location(std::uint16_t productId) const
    {
        return QStringLiteral("SRL::0x1a2b::0x%1::%2::%2").arg(productId, 0, 16).arg(slaveName_);
    }

    void write(Bytes const& bytes)
    {
        // A partial write counts as a failure, so this suits small frames that the terminal takes
        // in one go.
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // Whatever the port has sent so far.
    Bytes read()
    {
        Bytes received;
        std::array<std::uint8_t, 4096> chunk{};
        // Stops at the first read that yields nothing, be it the end, an error or simply no data
        // yet, so an empty result does not mean that the port is silent for good.
        for (ssize_t count; (count = ::read(master_, chunk.data(), chunk.size())) > 0;)
            received.insert(received.end(), chunk.begin(), chunk.begin() + count);
        return received;
    }
    void closeMaster()
    {
        if (master_ >= 0)
            ::close(master_);
        // Makes a second call do nothing, as when the destructor runs after a test has already
        // hung up the line.
        master_ = -1;
    }

private:
    int master_ = -1;
    QString slaveName_;
};

// The device's end of the framing.
struct DeviceCodec {
    Bytes encode(std::uint8_t type, Bytes const& payload)
    {
        cvsw::vorlat::BasicStdVectorBuffer<> output;
        codec.encode(notifier, type, buffer_of(payload), output);
        return cvu::test::bytes_of(output);
    }
    // The codec and the frame buffer live across calls, so a frame split over several reads is
    // completed by later ones. Finished frames gather in the portal.
    void decode(Bytes const& bytes) { codec.decode(notifier, buffer_of(bytes), frame, portal); }

    cvsw::vorlat::Mcobs1Codec codec;
    cvsw::vorlat::BasicStdVectorBuffer<> frame;
    CountingNotifier notifier;
    cvu::test::RecordingPortal portal;
};

// The factory picks Mcobs1Codec for this product, the same codec DeviceCodec uses, so both ends of
// the connection tests speak the same framing.
constexpr std::uint16_t COBS_PRODUCT_ID = 0x1310;

class SerialConnectionMechanismFactoryTest : public ::testing::Test {
protected:
    PseudoTerminal pty;
    SerialConnectionMechanismFactory factory;
    cvu::test::MessageCapture capture;
};

TEST_F(SerialConnectionMechanismFactoryTest, ChoosesTheCodecByProductId)
{
    struct Case {
        std::uint16_t productId;
        std::function<bool(cvsw::vorlat::Codec const*)> expected;
    };
    for (auto const& [productId, expected] : {
             Case{0x1300, codec_is<cvsw::vorlat::Dle16EscapedCodec>},
             Case{0x1301, codec_is<cvsw::vorlat::Dle16EscapedCodec>},
             Case{0x10B3, codec_is<cvsw::vorlat::SevenEDemarcatedCodec>},
             Case{COBS_PRODUCT_ID, codec_is<cvsw::vorlat::Mcobs1Codec>},
         }) {
        SCOPED_TRACE(productId);
        // Every round opens the same slave; the test's reference to the mechanism ends with the
        // round, before the next open.
        auto const mechanism = factory.tryCreate(pty.location(productId));
        ASSERT_NE(mechanism, nullptr);
        EXPECT_TRUE(expected(mechanism->codec.get()));
        EXPECT_TRUE(mechanism->isOpen());
    }
}

TEST_F(SerialConnectionMechanismFactoryTest, RefusesOtherProductsAndLocations)
{
    // In turn: an existing port with a product that has no codec, a location of another kind, and
    // a serial location one part short.
    for (auto const& location : {pty.location(0x1111), QStringLiteral("HID::0x1a2b::0x1310::/dev/hidraw0"),
                                 QStringLiteral("SRL::0x1a2b::0x1310::ttyACM0")})
        EXPECT_EQ(factory.tryCreate(location), nullptr) << location.toStdString();
    EXPECT_FALSE(capture.contains(QStringLiteral("Failed to open")));
}

TEST_F(SerialConnectionMechanismFactoryTest, PortThatCannotBeOpenedGivesNothingWithTheReason)
{
    EXPECT_EQ(factory.tryCreate(QStringLiteral("SRL::0x1a2b::0x1310::/dev/no-such-tty::/dev/no-such-tty")),
              nullptr);

    ASSERT_EQ(capture.texts().size(), 2);
    EXPECT_TRUE(capture.texts()[0].startsWith(QStringLiteral("Failed to open port: ")));
    // The wording of the reason depends on the system, so only its presence is checked: the text
    // must be longer than the message with empty quotes.
    EXPECT_GT(capture.texts()[0].size(), QStringLiteral("Failed to open port: \"\"").size());
    EXPECT_EQ(capture.texts()[1], QStringLiteral("Failed to open serial port."));
}

TEST_F(SerialConnectionMechanismFactoryTest, SharesTheMechanismOfALocationWhileItIsHeld)
{
    auto first = factory.tryCreate(pty.location(COBS_PRODUCT_ID));
    ASSERT_NE(first, nullptr);

    EXPECT_EQ(factory.tryCreate(pty.location(COBS_PRODUCT_ID)), first);
    first.reset();
    // Only a non-null result is asked for, since a new mechanism might land at the address of the
    // released one and compare equal to it.
    EXPECT_NE(factory.tryCreate(pty.location(COBS_PRODUCT_ID)), nullptr);
}

class SerialConnectionTest : public ::testing::Test {
protected:
    // Runs once all members are built, so the serial factory is already registered when the
    // connection is looked up by location.
    void SetUp() override
    {
        connection = VorlatConnection::establishConnection(pty.location(COBS_PRODUCT_ID));
        ASSERT_NE(connection, nullptr);
        connection->addControlCentre(centre.centre);
    }

    // Pumps while the device reads, until it has decoded `count` frames.
    bool deviceReceives(std::size_t count)
    {
        // The condition has a side effect: each test of it drains the master, which makes room in
        // the terminal for the port's next bytes. Frames are never cleared, so the count is the
        // total since the start of the test.
        return pump_until(*connection, [&] {
            device.decode(pty.read());
            return device.portal.frames.size() >= count;
        });
    }

    // Members are destroyed in reverse order, so the connection is let go before the factory
    // registration and the terminal it runs on.
    PseudoTerminal pty;
    ScopedFactoryRegistration serialFactory{QSharedPointer<SerialConnectionMechanismFactory>::create()};
    std::shared_ptr<VorlatConnection> connection;
    RecordingCentre centre;
    DeviceCodec device;
};

TEST_F(SerialConnectionTest, FramesPassBothWays)
{
    // By the layout RecordingCentre builds, 0x02 is mode 0 with group 2, 0x82 is mode 2 with group
    // 2, and the last two bytes are the id 0x0014.
    Bytes const request{0x02, 0x00, 0x14};
    Bytes const reply{0x82, 0x00, 0x14};
    centre.centre->queueMessage(request);

    ASSERT_TRUE(deviceReceives(1));
    EXPECT_EQ(device.portal.frames[0], (ReceivedFrame{frame_type::CONTROL, request}));

    pty.write(device.encode(frame_type::CONTROL, reply));
    EXPECT_TRUE(pump_until(*connection, [&] { return !centre.messages.empty(); }));
    EXPECT_EQ(centre.messages, std::vector<Bytes>{reply});
}

// A device that reads slowly fills the terminal's buffer; the frames wait and all arrive.
TEST_F(SerialConnectionTest, SlowWriteStaysPendingUntilThePortTakesIt)
{
    // Sixteen frames of 16000 bytes make 256000 bytes before framing, more than the terminal holds
    // while nobody reads.
    constexpr std::size_t FRAMES = 16;
    for (std::size_t i = 0; i < FRAMES; ++i)
        connection->sendFrame(0x01, QByteArray(16000, char(i + 1)));
    // The device reads nothing during these calls, so the port stalls with bytes left over, and
    // that must not be taken for a failure that closes the connection.
    for (int call = 0; call < 20; ++call)
        connection->process();
    EXPECT_TRUE(connection->isOpen());

    ASSERT_TRUE(deviceReceives(FRAMES));
    // Each frame is filled with its own value, 1 to 16, so a lost, repeated, reordered or mixed
    // frame shows up.
    for (std::size_t i = 0; i < FRAMES; ++i)
        EXPECT_EQ(device.portal.frames[i], (ReceivedFrame{0x01, Bytes(16000, std::uint8_t(i + 1))}));
    EXPECT_TRUE(connection->isOpen());
}

TEST(SerialPortEndpointTest, PortErrorClosesThePortForGood)
{
    PseudoTerminal pty;
    SerialPortEndpoint endpoint;
    ASSERT_TRUE(endpoint.open(pty.slaveName()));
    CountingNotifier notifier;
    cvsw::vorlat::BasicStdVectorBuffer<> inbound;

    // Closing the master hangs up the line, so the slave's port meets an error.
    pty.closeMaster();
    QDeadlineTimer const deadline(5000);
    // The error need not show on the first read, so reads alternate with short runs of the event
    // loop, for five seconds at most.
    while (endpoint.isOpen() && !deadline.hasExpired()) {
        endpoint.read(notifier, inbound);
        QTest::qWait(1);
    }

    EXPECT_FALSE(endpoint.isOpen());
    // Exactly one event, however many times the loop above has called read.
    EXPECT_EQ(notifier.events(cvsw::vorlat::layer::ENDPOINT, cvsw::vorlat::endpoint_event::TRANSFER_FAILED),
              1u);
    auto outbound = buffer_of({0x01, 0x02});
    endpoint.write(notifier, outbound);
    // Bytes for a closed port are dropped, not kept: both must be gone from the buffer although
    // nothing was there to take them.
    EXPECT_EQ(outbound.size(), 0u);
}

} // namespace
} // namespace fwup::test
