#include "fwup/identification/vkm2m_api_detector_locator.h"

#include "fwup/core/nested_wait.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QTcpSocket>
#include <QUuid>

namespace fwup {

namespace {

QByteArray const DEVICE_LIST_REQUEST =
    QByteArrayLiteral(R"({"request":{"id": 1, "name":"getAvailableDevices", "parameters":{}}})");
int const DEVICE_LIST_REQUEST_ID = 1;

} // namespace

// One call's conversation with the server: it ends once a usable device list has arrived.
class VKM2MApiDetectorLocator::Search {
public:
    Search(QHostAddress const& address, std::uint16_t port)
        : address_(address)
        , port_(port) {
        QObject::connect(
            &socket_, &QTcpSocket::connected, &socket_, [] { qDebug() << "Connected!"; },
            Qt::DirectConnection);
        QObject::connect(
            &socket_, &QTcpSocket::readyRead, &socket_, [this] { readLines(); }, Qt::DirectConnection);
        socket_.connectToHost(address_, port_, QIODevice::ReadWrite);
    }

    bool isOver() const { return over_; }
    QStringList const& locations() const { return locations_; }

private:
    // Several lines may arrive together and each notification may bring more than one.
    void readLines() {
        while (!over_ && socket_.canReadLine())
            handleLine(socket_.readLine());
    }

    void handleLine(QByteArray const& line) {
        qDebug() << "Received response: " << line;
        QJsonParseError error;
        auto const document = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError) {
            qDebug() << "Not valid JSON:" << error.errorString() << " : " << line;
            return;
        }
        if (!document.isObject()) {
            qDebug() << "Not a JSON object.";
            return;
        }
        auto const response = document.object().value(QLatin1String("response"));
        if (!response.isObject()) {
            // The server's first line is not a response: it tells that the server is listening.
            qDebug() << "Not a response object" << line;
            sendRequest();
            return;
        }
        auto const reply = response.toObject();
        if (reply.value(QLatin1String("requestId")).toInt() != DEVICE_LIST_REQUEST_ID) {
            sendRequest();
            return;
        }
        auto const resultCode = reply.value(QLatin1String("resultCode"));
        if (!resultCode.isDouble() || resultCode.toInt() != 0) {
            qDebug() << "Result code was not zero.";
            return;
        }
        auto const result = reply.value(QLatin1String("result"));
        if (!result.isObject()) {
            qDebug() << "Result is not an object.";
            return;
        }
        auto const devices = result.toObject().value(QLatin1String("devices"));
        if (!devices.isArray()) {
            qDebug() << "Devices was not an array.";
            return;
        }
        for (auto const& device : devices.toArray())
            addDevice(device.toObject());
        over_ = true;
    }

    // The UUID becomes part of a location string: only a real one is taken.
    void addDevice(QJsonObject const& device) {
        auto const uuid = device.value(QLatin1String("uuid")).toString();
        if (QUuid::fromString(uuid).isNull()) {
            qDebug() << "Device without a valid UUID skipped:" << uuid;
            return;
        }
        locations_.append(
            QStringLiteral("VK_M2M::%1::%2::%3").arg(uuid, address_.toString(), QString::number(port_)));
    }

    void sendRequest() {
        socket_.write(DEVICE_LIST_REQUEST + '\n');
        socket_.flush();
        qDebug() << "Wrote request: " << DEVICE_LIST_REQUEST;
    }

    QHostAddress const address_;
    std::uint16_t const port_;
    QTcpSocket socket_;
    QStringList locations_;
    bool over_ = false;
};

VKM2MApiDetectorLocator::VKM2MApiDetectorLocator(int responseLimitMs)
    : responseLimitMs_(responseLimitMs) {}

void VKM2MApiDetectorLocator::setVorlatCommanderServer(QHostAddress const& address, unsigned short port) {
    serverAddress_ = address;
    serverPort_ = port;
}

std::pair<QHostAddress, unsigned short> VKM2MApiDetectorLocator::vorlatCommanderServer() const {
    return {serverAddress_, serverPort_};
}

QStringList VKM2MApiDetectorLocator::getConnectedDetectors() {
    Search const search(serverAddress_, serverPort_);
    wait_in_slices([&search] { return search.isOver(); }, responseLimitMs_);
    return search.locations();
}

} // namespace fwup
