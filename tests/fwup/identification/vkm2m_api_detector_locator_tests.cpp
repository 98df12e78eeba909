#include "fwup/connection/detector_location.h"
#include "fwup/identification/vkm2m_api_detector_locator.h"
#include "tests/support/message_capture.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <deque>
#include <gtest/gtest.h>
#include <memory>

namespace fwup {
namespace {

using cvu::test::MessageCapture;

QByteArray const REQUEST = R"({"request":{"id": 1, "name":"getAvailableDevices", "parameters":{}}})"
                           "\n";
QString const UUID_A = QStringLiteral("{6f1c2a4e-8d3b-4c5a-9e7f-0a1b2c3d4e5f}");
QString const UUID_B = QStringLiteral("0f9e8d7c-6b5a-4938-8271-605f4e3d2c1b");

QByteArray line(QJsonObject const& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray response(QJsonValue resultCode, QJsonValue result, int requestId = 1) {
    return line({{"response",
                  QJsonObject{{"requestId", requestId}, {"resultCode", resultCode}, {"result", result}}}});
}

QByteArray devices(QJsonArray const& list) {
    return response(0, QJsonObject{{"devices", list}});
}

QJsonObject device(QString const& name, QJsonValue uuid) {
    QJsonObject object{{"name", name}};
    if (!uuid.isUndefined())
        object.insert("uuid", uuid);
    return object;
}

QByteArray const GREETING = line({{"event", "hello"}});

// The RO V2U API server on 127.0.0.1: it sends its greeting on connection, then answers the n-th
// request line with the n-th script entry and nothing once the script is used up.
class LoopbackServer {
public:
    explicit LoopbackServer(QList<QByteArray> answers, QByteArray greeting = GREETING)
        : answers_(answers.begin(), answers.end()) {
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this, greeting] {
            while (QTcpSocket* const client = server_.nextPendingConnection()) {
                QObject::connect(client, &QTcpSocket::readyRead, client, [this, client] { answer(*client); });
                client->write(greeting);
            }
        });
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
    }

    std::uint16_t port() const { return server_.serverPort(); }
    QList<QByteArray> const& requests() const { return requests_; }

private:
    void answer(QTcpSocket& client) {
        while (client.canReadLine()) {
            requests_.append(client.readLine());
            if (answers_.empty())
                continue;
            client.write(answers_.front());
            answers_.pop_front();
        }
    }

    QTcpServer server_;
    std::deque<QByteArray> answers_;
    QList<QByteArray> requests_;
};

class VKM2MApiDetectorLocatorTest : public ::testing::Test {
protected:
    // Short enough to run the waits out quickly, long enough for a loaded run to finish a good exchange.
    static constexpr int LIMIT_MS = 3000;

    QStringList search(LoopbackServer const& server, int limitMs = LIMIT_MS) {
        VKM2MApiDetectorLocator locator(limitMs);
        locator.setVorlatCommanderServer(QHostAddress::LocalHost, server.port());
        QElapsedTimer clock;
        clock.start();
        auto const locations = locator.getConnectedDetectors();
        elapsedMs = clock.elapsed();
        return locations;
    }

    QString location(QString const& uuid, LoopbackServer const& server) const {
        return QStringLiteral("VK_M2M::%1::127.0.0.1::%2").arg(uuid).arg(server.port());
    }

    MessageCapture capture;
    qint64 elapsedMs = 0;
};

TEST_F(VKM2MApiDetectorLocatorTest, AsksAfterTheGreetingAndNamesEveryDeviceWithAValidUuid) {
    LoopbackServer const server({devices({device("pod", UUID_A), device("no uuid", QJsonValue::Undefined),
                                          device("bad uuid", "not-a-uuid"), device("tamber", UUID_B)})});

    auto const locations = search(server);

    EXPECT_EQ(locations, (QStringList{location(UUID_A, server), location(UUID_B, server)}));
    EXPECT_EQ(server.requests(), QList<QByteArray>{REQUEST});
    EXPECT_LT(elapsedMs, LIMIT_MS);
    VorlatCommanderLocationInfo info;
    EXPECT_TRUE(try_split_detector_location_string(locations[1], info));
}

TEST_F(VKM2MApiDetectorLocatorTest, ReadsEveryLineThatArrivedTogether) {
    // The answer comes in the same packet as the greeting; no later notification follows.
    LoopbackServer const server({}, GREETING + devices({device("pod", UUID_A)}));

    EXPECT_EQ(search(server), QStringList{location(UUID_A, server)});
}

TEST_F(VKM2MApiDetectorLocatorTest, AnUnusableAnswerIsLoggedAndTheWaitGoesOn) {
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
        capture.clear();
        // Both lines arrive in one write when the answer is not for another request.
        LoopbackServer const server(
            {answer + (requests == 1 ? devices({device("pod", UUID_A)}) : QByteArray()),
             devices({device("pod", UUID_A)})});

        EXPECT_EQ(search(server), QStringList{location(UUID_A, server)});
        EXPECT_TRUE(capture.contains(message));
        EXPECT_EQ(server.requests().size(), requests);
    }
}

TEST_F(VKM2MApiDetectorLocatorTest, AnEmptyDeviceListEndsTheWait) {
    LoopbackServer const server({devices({})});

    EXPECT_TRUE(search(server).isEmpty());
    EXPECT_LT(elapsedMs, LIMIT_MS);
}

TEST_F(VKM2MApiDetectorLocatorTest, GivesUpOnASilentOrAbsentServerAtItsLimit) {
    constexpr int SHORT_LIMIT_MS = 200;
    LoopbackServer const silent({}, QByteArray());
    EXPECT_TRUE(search(silent, SHORT_LIMIT_MS).isEmpty());
    EXPECT_GE(elapsedMs, SHORT_LIMIT_MS);
    EXPECT_TRUE(silent.requests().isEmpty());

    std::uint16_t closedPort = 0;
    {
        LoopbackServer const gone({});
        closedPort = gone.port();
    }
    VKM2MApiDetectorLocator locator(SHORT_LIMIT_MS);
    locator.setVorlatCommanderServer(QHostAddress::LocalHost, closedPort);
    EXPECT_TRUE(locator.getConnectedDetectors().isEmpty());
}

TEST(VKM2MApiDetectorLocatorDefaultsTest, AsksTheLocalServerOnItsUsualPort) {
    VKM2MApiDetectorLocator const locator;
    EXPECT_EQ(locator.vorlatCommanderServer(),
              (std::pair<QHostAddress, unsigned short>{QHostAddress::LocalHost, 9800}));
}

} // namespace
} // namespace fwup
