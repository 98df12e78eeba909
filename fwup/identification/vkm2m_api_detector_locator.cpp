/*
 * Asks a local or remote API server for its devices over a TCP conversation of one JSON text per
 * line. Each call builds a Search, whose socket signals feed complete lines to the line reader
 * while the call waits and processes events. The reader only classifies a line; the Search acts on
 * it by ignoring it, sending the request or storing the locations. The first usable device list
 * ends the wait, otherwise the response limit does.
 */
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
// Must equal the id inside the request text above, or the server's answer is taken for someone
// else's and the request is sent again.
int const DEVICE_LIST_REQUEST_ID = 1;

// The UUID becomes a field of a location string: the UUID reader takes one followed by anything, which
// here could add fields of its own, so only the text of a UUID and nothing more is taken.
bool is_whole_uuid(QString const& text)
{
    // A null UUID covers both unreadable text and the all-zero UUID. The text must then equal the
    // UUID written out again, with or without braces and in either letter case.
    QUuid const uuid = QUuid::fromString(text);
    return !uuid.isNull() && (text.compare(uuid.toString(QUuid::WithBraces), Qt::CaseInsensitive) == 0 ||
                              text.compare(uuid.toString(QUuid::WithoutBraces), Qt::CaseInsensitive) == 0);
}

} // namespace

DeviceListLine read_device_list_line(QByteArray const& line)
{
    using Meaning = DeviceListLine::Meaning;
    qDebug() << "Received response: " << line;
    QJsonParseError error;
    auto const document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError) {
        qDebug() << "Not valid JSON:" << error.errorString() << " : " << line;
        return {};
    }
    if (!document.isObject()) {
        qDebug() << "Not a JSON object.";
        return {};
    }
    auto const response = document.object().value(QLatin1String("response"));
    if (!response.isObject()) {
        // The server's first line is not a response: it tells that the server is listening.
        qDebug() << "Not a response object" << line;
        return {Meaning::ASKS_FOR_THE_LIST, {}};
    }
    auto const reply = response.toObject();
    // A missing or non-numeric id reads as 0, which differs from 1, so such a response also leads
    // to a new request.
    if (reply.value(QLatin1String("requestId")).toInt() != DEVICE_LIST_REQUEST_ID)
        return {Meaning::ASKS_FOR_THE_LIST, {}};
    auto const resultCode = reply.value(QLatin1String("resultCode"));
    // The type is tested first because toInt gives 0 for a missing value, which would pass for
    // success.
    if (!resultCode.isDouble() || resultCode.toInt() != 0) {
        qDebug() << "Result code was not zero.";
        return {};
    }
    auto const result = reply.value(QLatin1String("result"));
    if (!result.isObject()) {
        qDebug() << "Result is not an object.";
        return {};
    }
    auto const devices = result.toObject().value(QLatin1String("devices"));
    if (!devices.isArray()) {
        qDebug() << "Devices was not an array.";
        return {};
    }
    // An empty array is still a device list: it ends the search at once with no locations, where
    // an unusable line lets it go on waiting.
    DeviceListLine list{Meaning::DEVICE_LIST, {}};
    for (auto const& device : devices.toArray()) {
        // An entry that is not an object, or has no uuid string, yields an empty text here and is
        // skipped without spoiling the others.
        auto const uuid = device.toObject().value(QLatin1String("uuid")).toString();
        if (is_whole_uuid(uuid))
            list.deviceUuids << uuid;
        else
            qDebug() << "Device without a valid UUID skipped:" << uuid;
    }
    return list;
}

// One call's conversation with the server: it ends once a usable device list has arrived.
class VKM2MApiDetectorLocator::Search {
public:
    Search(QHostAddress const& address, std::uint16_t port)
        : address_(address)
        , port_(port)
    {
        // The signals are connected before the connection is opened, so that no notification is
        // missed. connectToHost only begins the attempt; the caller's event processing carries it
        // on.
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
    void readLines()
    {
        // A line that has arrived only in part stays in the socket's buffer until its line feed
        // comes. Lines after the device list are left unread.
        while (!over_ && socket_.canReadLine())
            handleLine(socket_.readLine());
    }

    void handleLine(QByteArray const& line)
    {
        auto const read = read_device_list_line(line);
        switch (read.meaning) {
        case DeviceListLine::Meaning::UNUSABLE:
            return;
        case DeviceListLine::Meaning::ASKS_FOR_THE_LIST:
            sendRequest();
            return;
        case DeviceListLine::Meaning::DEVICE_LIST:
            // The three values are filled in by one arg call, so a percent sign inside one of them
            // is not taken for a placeholder.
            for (auto const& uuid : read.deviceUuids)
                locations_.append(QStringLiteral("VK_M2M::%1::%2::%3")
                                      .arg(uuid, address_.toString(), QString::number(port_)));
            over_ = true;
            return;
        }
    }

    void sendRequest()
    {
        // The line feed ends the message in this line-based exchange.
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
    : responseLimitMs_(responseLimitMs)
{
}

void VKM2MApiDetectorLocator::setVorlatCommanderServer(QHostAddress const& address, unsigned short port)
{
    // Takes effect at the next call: a search already running keeps its own copy of the address
    // and port.
    serverAddress_ = address;
    serverPort_ = port;
}

std::pair<QHostAddress, unsigned short> VKM2MApiDetectorLocator::vorlatCommanderServer() const
{
    return {serverAddress_, serverPort_};
}

QStringList VKM2MApiDetectorLocator::getConnectedDetectors()
{
    // Each call has its own socket and results, so a call entered again during the wait does not
    // mix with this one. If the limit passes first, the list is empty, as locations are added only
    // when the search ends.
    Search const search(serverAddress_, serverPort_);
    wait_in_slices([&search] { return search.isOver(); }, responseLimitMs_);
    return search.locations();
}

} // namespace fwup
