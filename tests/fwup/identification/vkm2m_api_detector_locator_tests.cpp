/*
 * Runs the locator against a scripted server on the loopback interface that speaks one JSON object
 * per line, and checks the locations returned, the request lines received and the time spent.
 * Tests build the server's lines with the JSON helpers, then search() makes a new locator, lets it
 * block until it has a device list or reaches its limit, and stores the elapsed time in the
 * fixture. The expected locations are built from the port the server really got. The last two
 * tests need no server: one feeds lines straight to the parser, the other reads the default
 * address.
 */
#include "fwup/connection/detector_location.h"
#include "fwup/identification/vkm2m_api_detector_locator.h"
#include "tests/support/line_json_server.h"
#include "tests/support/message_capture.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <deque>

namespace fwup {
namespace {

using cvu::test::LineJsonServer;
using cvu::test::MessageCapture;

// Compared byte for byte with the line the server received, so even the spaces inside the text
// matter. The id 1 is also the default requestId in response().
QByteArray const REQUEST = R"({"request":{"id": 1, "name":"getAvailableDevices", "parameters":{}}})";
// One UUID has braces and the other has none; both forms must be accepted and copied into the
// location unchanged.
QString const UUID_A = QStringLiteral("{6f1c2a4e-8d3b-4c5a-9e7f-0a1b2c3d4e5f}");
QString const UUID_B = QStringLiteral("0f9e8d7c-6b5a-4938-8271-605f4e3d2c1b");

QByteArray line(QJsonObject const& object)
{
    // Compact JSON holds no raw line break, so the appended one marks the end of exactly one
    // message.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// The code and the result are plain JSON values so that a test can pass the wrong type, such as
// the string "0" for the number 0.
QByteArray response(QJsonValue resultCode, QJsonValue result, int requestId = 1)
{
    return line({{"response",
                  QJsonObject{{"requestId", requestId}, {"resultCode", resultCode}, {"result", result}}}});
}

QByteArray devices(QJsonArray const& list)
{
    return response(0, QJsonObject{{"devices", list}});
}

QJsonObject device(QString const& name, QJsonValue uuid)
{
    QJsonObject object{{"name", name}};
    // An undefined value leaves the key out altogether, which gives a device without a uuid rather
    // than one with a null.
    if (!uuid.isUndefined())
        object.insert("uuid", uuid);
    return object;
}

QByteArray const GREETING = line({{"event", "hello"}});

// The RO V2U API server: it greets each client, then answers the n-th request line with the n-th
// script entry and nothing once the script is used up.
class ScriptedServer : public LineJsonServer {
public:
    explicit ScriptedServer(QList<QByteArray> script, QByteArray const& greetingLine = GREETING)
        : script_(script.begin(), script.end())
    {
        greeting = greetingLine;
        answer = [this](QByteArray const&) {
            // front() on an empty deque is undefined behaviour, so a used-up script has to return
            // before it.
            if (script_.empty())
                return QByteArray();
            QByteArray const next = script_.front();
            script_.pop_front();
            return next;
        };
    }

private:
    std::deque<QByteArray> script_;
};

class VKM2MApiDetectorLocatorTest : public ::testing::Test {
protected:
    // Short enough to run the waits out quickly, long enough for a loaded run to finish a good exchange.
    static constexpr int LIMIT_MS = 3000;

    // The clock covers the lookup alone, not the set-up. Each call overwrites elapsedMs, so a test
    // must check the time before it searches again.
    QStringList search(ScriptedServer const& server, int limitMs = LIMIT_MS)
    {
        VKM2MApiDetectorLocator locator(limitMs);
        locator.setVorlatCommanderServer(QHostAddress::LocalHost, server.port());
        QElapsedTimer clock;
        clock.start();
        auto const locations = locator.getConnectedDetectors();
        elapsedMs = clock.elapsed();
        return locations;
    }

    QString location(QString const& uuid, ScriptedServer const& server) const
    {
        return QStringLiteral("VK_M2M::%1::127.0.0.1::%2").arg(uuid).arg(server.port());
    }

    MessageCapture capture;
    qint64 elapsedMs = 0;
};

TEST_F(VKM2MApiDetectorLocatorTest, AsksAfterTheGreetingAndNamesEveryDeviceWithAValidUuid)
{
    // Two of the four devices are usable. The other two must be skipped without spoiling the rest,
    // and the order of the list must be kept.
    ScriptedServer const server({devices({device("pod", UUID_A), device("no uuid", QJsonValue::Undefined),
                                          device("bad uuid", "not-a-uuid"), device("tamber", UUID_B)})});

    auto const locations = search(server);

    EXPECT_EQ(locations, (QStringList{location(UUID_A, server), location(UUID_B, server)}));
    EXPECT_EQ(server.lines(), QList<QByteArray>{REQUEST});
    // Staying below the limit shows that the answer ended the wait, not the timeout.
    EXPECT_LT(elapsedMs, LIMIT_MS);
    VorlatCommanderLocationInfo info;
    // The locator writes a string that other code takes apart again, so the splitter must accept
    // it, here in the form without braces.
    EXPECT_TRUE(try_split_detector_location_string(locations[1], info));
}

TEST_F(VKM2MApiDetectorLocatorTest, ReadsEveryLineThatArrivedTogether)
{
    // The answer comes in the same packet as the greeting; no later notification follows.
    ScriptedServer const server({}, GREETING + devices({device("pod", UUID_A)}));

    EXPECT_EQ(search(server), QStringList{location(UUID_A, server)});
}

TEST_F(VKM2MApiDetectorLocatorTest, AnUnusableAnswerIsLoggedAndTheWaitGoesOn)
{
    // Holds a first answer, a text the log must contain and the number of requests the server
    // should have seen. A faulty answer leaves the first request standing, while an answer
    // carrying requestId 2 makes the locator ask again, hence 2.
    struct Case {
        QByteArray answer;
        QString message;
        int requests;
    };
    for (auto const& [answer, message, requests] : {
             Case{"{not json\n", "Not valid JSON:", 1},
             Case{"[1]\n", "Not a JSON object.", 1},
             Case{response("0", QJsonObject{{"devices", QJsonArray{}}}), "Result code was not zero.", 1},
             Case{response(2, QJsonObject{{"devices", QJsonArray{}}}), "Result code was not zero.", 1},
             Case{response(0, "devices"), "Result is not an object.", 1},
             Case{response(0, QJsonObject{{"devices", "pod"}}), "Devices was not an array.", 1},
             Case{response(0, QJsonObject{}, 2), "Wrote request: ", 2},
         }) {
        SCOPED_TRACE(answer.toStdString());
        // Without this, a message left from the previous case could satisfy the check below.
        capture.clear();
        // Both lines arrive in one write when the answer is not for another request.
        ScriptedServer const server(
            {answer + (requests == 1 ? devices({device("pod", UUID_A)}) : QByteArray()),
             devices({device("pod", UUID_A)})});

        EXPECT_EQ(search(server), QStringList{location(UUID_A, server)});
        EXPECT_TRUE(capture.contains(message));
        EXPECT_EQ(server.lines().size(), requests);
    }
}

TEST_F(VKM2MApiDetectorLocatorTest, AnEmptyDeviceListEndsTheWait)
{
    ScriptedServer const server({devices({})});

    EXPECT_TRUE(search(server).isEmpty());
    EXPECT_LT(elapsedMs, LIMIT_MS);
}

TEST_F(VKM2MApiDetectorLocatorTest, GivesUpOnASilentOrAbsentServerAtItsLimit)
{
    constexpr int SHORT_LIMIT_MS = 200;
    // An empty greeting means the client hears nothing at all, and as it asks after the greeting,
    // no request line may arrive either.
    ScriptedServer const silent({}, QByteArray());
    EXPECT_TRUE(search(silent, SHORT_LIMIT_MS).isEmpty());
    EXPECT_GE(elapsedMs, SHORT_LIMIT_MS);
    EXPECT_TRUE(silent.lines().isEmpty());

    // The inner scope destroys the server but keeps its port number, which gives an address where
    // nothing listens any more.
    std::uint16_t closedPort = 0;
    {
        ScriptedServer const gone({});
        closedPort = gone.port();
    }
    VKM2MApiDetectorLocator locator(SHORT_LIMIT_MS);
    locator.setVorlatCommanderServer(QHostAddress::LocalHost, closedPort);
    EXPECT_TRUE(locator.getConnectedDetectors().isEmpty());
}

// A UUID becomes a field of a location: text around one, which the UUID reader lets pass, must not come
// along into the location.
TEST(DeviceListLine, TakesAWholeUuidOnly)
{
    struct Case {
        QString uuid;
        bool taken;
    };
    // Length alone cannot sort these out: UUID_A with its closing brace swapped for a colon still
    // has 38 characters, and UUID_B plus two colons has 38 as well, as many as a UUID in braces.
    for (auto const& [uuid, taken] : {
             Case{UUID_A, true},
             Case{UUID_B, true},
             Case{UUID_A.toUpper(), true},
             Case{UUID_A + "::evil.example::80", false},
             Case{UUID_A.chopped(1) + ":", false},
             Case{UUID_B + "::", false},
             Case{"not-a-uuid", false},
         }) {
        SCOPED_TRACE(uuid.toStdString());
        auto const read = read_device_list_line(devices({device("pod", uuid)}));
        // A refused UUID does not make the line unusable: it still counts as a device list, just
        // one with no entries.
        EXPECT_EQ(read.meaning, DeviceListLine::Meaning::DEVICE_LIST);
        EXPECT_EQ(read.deviceUuids, taken ? QStringList{uuid} : QStringList());
    }
}

TEST(VKM2MApiDetectorLocatorDefaultsTest, AsksTheLocalServerOnItsUsualPort)
{
    VKM2MApiDetectorLocator const locator;
    EXPECT_EQ(locator.vorlatCommanderServer(),
              (std::pair<QHostAddress, unsigned short>{QHostAddress::LocalHost, 9800}));
}

} // namespace
} // namespace fwup
