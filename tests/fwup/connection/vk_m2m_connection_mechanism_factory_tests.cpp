/*
 * Runs the VK_M2M link over a real local socket, from the location string to the JSON lines that a
 * small server receives. The first test asks the factory directly and checks when a mechanism is
 * shared. The others register the factory and open a VorlatConnection through it, then send a
 * frame and wait for its echo, or for the link to close when no server listens. Socket work needs
 * the event loop, so results are awaited with qWaitFor or pump_until.
 */
#include "connection_test_support.h"
#include "fwup/connection/vk_m2m_connection_mechanism_factory.h"
#include "tests/support/line_json_server.h"
#include "tests/support/message_capture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUuid>

namespace fwup::test {
namespace {

using cvu::test::LineJsonServer;
using cvu::test::MessageCapture;

QUuid const DEVICE = QUuid::fromString(QStringLiteral("{6f1c1f4e-2a7b-4d5e-9c3a-1b2c3d4e5f60}"));

// The parts are the prefix, the device uuid, the host and the port, separated by double colons.
// Chaining arg() works because the uuid text contains no % marker that the second call could
// replace.
QString location_of(quint16 port)
{
    return QStringLiteral("VK_M2M::%1::127.0.0.1::%2").arg(DEVICE.toString()).arg(port);
}

// Text that is not valid JSON gives an empty object, so lookups in it return undefined values and
// the comparison fails without a crash.
QJsonObject parse(QByteArray const& line)
{
    return QJsonDocument::fromJson(line).object();
}

QJsonObject request_of(QByteArray const& line)
{
    return parse(line)["request"].toObject();
}

// Keeps the frames in the order in which they arrive, over as many process calls as it is passed
// to.
struct FrameRecorder : FrameHandler {
    void handleFrame(std::uint8_t frameType, QByteArray const& payload) override
    {
        frames.push_back({frameType, payload});
    }
    std::vector<std::pair<std::uint8_t, QByteArray>> frames;
};

TEST(VKM2MConnectionMechanismFactory, SharesTheMechanismOfALocationWhileItIsHeld)
{
    LineJsonServer server;
    VKM2MConnectionMechanismFactory factory;
    // A location with another prefix gives null, which leaves it to other factories.
    EXPECT_EQ(factory.tryCreate(QStringLiteral("HID::1::2::/dev/hidraw0")), nullptr);

    auto first = factory.tryCreate(location_of(server.port()));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(factory.tryCreate(location_of(server.port())), first);
    auto const* firstCodec = first->codec.get();
    first.reset();
    auto second = factory.tryCreate(location_of(server.port()));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->codec.get(), firstCodec);
    // The server notices a connection only while events run, so the count is awaited. Three
    // successful tryCreate calls lead to two sockets, because the second call got the mechanism
    // that was still held.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.connectionCount() == 2; }, 5000))
        << "a socket of its own";
}

class VKM2MConnection : public ::testing::Test {
protected:
    std::shared_ptr<VorlatConnection> open(quint16 port)
    {
        return VorlatConnection::establishConnection(location_of(port));
    }

    // Registers the factory for the length of one test, so that establishConnection can find it
    // for the location.
    ScopedFactoryRegistration registration{QSharedPointer<VKM2MConnectionMechanismFactory>::create()};
    LineJsonServer server;
};

TEST_F(VKM2MConnection, FramesPassBothWaysThroughTheServer)
{
    // Plays the server: confirms the connection and echoes every frame back reversed.
    server.answer = [](QByteArray const& line) -> QByteArray {
        auto const request = request_of(line);
        auto const parameters = request["parameters"].toObject();
        QJsonObject response{{"name", request["name"]}, {"requestId", request["id"]}};
        // Stays empty for the connect request, which gets a response line alone. A frame request
        // gets two lines in one answer, its response and then the rxFrame notification.
        QByteArray reply;
        if (request["name"] == QLatin1String("sendFrameToDevice")) {
            // The payload is decoded before it is reversed, because reversing the base64 text
            // would not reverse the bytes. Bytes 1, 2, 3 arrive as "AQID" and go back as "AwIB".
            QByteArray payload = QByteArray::fromBase64(parameters["payload"].toString().toLatin1());
            std::reverse(payload.begin(), payload.end());
            reply =
                QJsonDocument(
                    QJsonObject{{"notification",
                                 QJsonObject{{"name", "rxFrame"},
                                             {"deviceUuid", parameters["uuid"]},
                                             {"frame", QJsonObject{{"frameType", parameters["frameType"]},
                                                                   {"payload", QString::fromLatin1(
                                                                                   payload.toBase64())}}}}}})
                    .toJson(QJsonDocument::Compact) +
                '\n';
        }
        return QJsonDocument(QJsonObject{{"response", response}}).toJson(QJsonDocument::Compact) + '\n' +
               reply;
    };
    auto const connection = open(server.port());
    ASSERT_NE(connection, nullptr);
    connection->sendFrame(0xFF, QByteArray("\x01\x02\x03", 3));

    FrameRecorder recorder;
    // The condition does the receiving itself: a frame goes to the handler of the process call
    // that reads it, so the recorder is passed on each try.
    ASSERT_TRUE(pump_until(*connection, [&] {
        connection->process(recorder);
        return !recorder.frames.empty();
    }));
    EXPECT_EQ(recorder.frames.front(),
              (std::pair<std::uint8_t, QByteArray>{0xFF, QByteArray("\x03\x02\x01", 3)}));
    // One sendFrame led to two requests, the connect request first and then the frame with id 2.
    ASSERT_EQ(server.lines().size(), 2);
    auto const connect = request_of(server.lines()[0]);
    auto const frame = request_of(server.lines()[1]);
    EXPECT_EQ(connect["name"].toString(), QStringLiteral("connectToDevice"));
    EXPECT_EQ(connect["parameters"].toObject()["uuid"].toString(), DEVICE.toString());
    EXPECT_EQ(frame["name"].toString(), QStringLiteral("sendFrameToDevice"));
    EXPECT_EQ(frame["id"].toInt(), 2);
}

TEST_F(VKM2MConnection, AServerThatIsDownClosesTheLinkAndANewOneIsTried)
{
    server.stopListening();
    // Opening succeeds although nothing listens. The refusal shows up later, while events run, as
    // isOpen() turning false.
    auto connection = open(server.port());
    ASSERT_NE(connection, nullptr);
    MessageCapture capture;
    connection->sendFrame(0xFF, QByteArray("\x01", 1));
    EXPECT_TRUE(pump_until(*connection, [&] { return !connection->isOpen(); }));
    // The refused socket closed itself; the next frame finds it closed.
    connection->sendFrame(0xFF, QByteArray("\x02", 1));
    connection->process();
    EXPECT_TRUE(capture.contains(QStringLiteral("Server IO failed:")))
        << capture.texts().join('\n').toStdString();

    // The closed connection is still held here, so a new one is made because the old one is closed
    // and not because it was released.
    auto const again = open(server.port());
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, connection) << "a closed link is not handed out again";
}

} // namespace
} // namespace fwup::test
