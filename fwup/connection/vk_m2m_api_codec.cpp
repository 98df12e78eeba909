/*
 * Translates between link frames and newline-ended JSON messages for one device UUID. encode()
 * writes one request line per frame and puts a connect request before the first; decode() cuts the
 * byte stream into lines, gathers a partial line in the caller's frame buffer and gives each
 * complete one to handleLine(). There handleInboundFrame() looks for the connect response, and
 * received frames go on to the portal. The connect state decides whether a connect request is due,
 * but holds back no frame in either direction.
 */
#include "fwup/connection/vk_m2m_api_codec.h"

#include <QByteArray>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>
#include <limits>
#include <optional>

namespace fwup {

namespace {

using cvsw::vorlat::codec_event::INVALID_MESSAGE;
using cvsw::vorlat::codec_event::NO_ROOM;
using cvsw::vorlat::layer::CODEC;

// A whole JSON number that fits in 32 bits; 0 for anything else.
std::uint32_t read_u32(QJsonValue const& value)
{
    if (!value.isDouble())
        return 0;
    double const number = value.toDouble();
    // The range is checked before the cast because converting an out-of-range double to an integer
    // is undefined. 7.0 gives 7, while 7.5 and -1 give 0.
    if (number != std::floor(number) || number < 0 || number > std::numeric_limits<std::uint32_t>::max())
        return 0;
    return static_cast<std::uint32_t>(number);
}

// A value that is not a string, or not UUID text, gives the null UUID.
QUuid read_uuid(QJsonValue const& value)
{
    return QUuid::fromString(value.toString());
}

// Returns false when the bytes could not be added, which callers report as NO_ROOM. An empty array
// succeeds without touching the buffer.
bool append(cvsw::vorlat::Notifier& notifier, cvsw::vorlat::Buffer& buffer, QByteArray const& bytes)
{
    return bytes.isEmpty() || cvsw::vorlat::append_bytes(
                                  notifier, buffer, reinterpret_cast<std::uint8_t const*>(bytes.constData()),
                                  static_cast<std::size_t>(bytes.size()));
}

} // namespace

// Holds what must outlast a single encode() or decode() call: the connect state, the request
// counter and whether the rest of a line is being skipped.
class VKM2MAPICodec::Private {
public:
    explicit Private(QUuid const& deviceUuid)
        : deviceUuid(deviceUuid)
    {
    }

    std::optional<QByteArray> supplyOutboundFrame();
    void handleInboundFrame(QJsonObject const& message);
    std::uint32_t nextRequestId();
    QJsonObject makeRequest(QString const& name, QJsonObject const& parameters, std::uint32_t id) const;
    QByteArray requestLine(QString const& name, QJsonObject const& parameters);
    void handleLine(cvsw::vorlat::Notifier& notifier, QByteArray const& line,
                    cvsw::vorlat::FramePortal& portal);

    // Leaves CONNECT_PENDING when the connect line is made and ends in CONNECTED or CONNECT_FAILED
    // once a response passes the checks. No step leads back, so one codec asks to connect only
    // once.
    ConnectState state = ConnectState::CONNECT_PENDING;
    // The id of the latest request made, which responses are compared with. It starts at 0, so the
    // first request carries 1.
    std::uint32_t lastRequestId = 0;
    QUuid deviceUuid;
    // The rest of an over-long line is still to come and goes unread.
    bool skippingLine = false;
};

std::uint32_t VKM2MAPICodec::Private::nextRequestId()
{
    qDebug().noquote() << QStringLiteral("nextRequestId() before: %1").arg(lastRequestId);
    return ++lastRequestId;
}

QJsonObject VKM2MAPICodec::Private::makeRequest(QString const& name, QJsonObject const& parameters,
                                                std::uint32_t id) const
{
    // QJsonValue has no unsigned integer constructor; qint64 holds every 32-bit id unchanged.
    return {{"name", name}, {"parameters", parameters}, {"id", static_cast<qint64>(id)}};
}

// Uses up one request id per call. The compact form matters: it puts no line breaks into the text,
// so the appended newline is the only one and marks the end of the message.
QByteArray VKM2MAPICodec::Private::requestLine(QString const& name, QJsonObject const& parameters)
{
    QJsonObject const request{{"request", makeRequest(name, parameters, nextRequestId())}};
    return QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n';
}

// Yields the connect request on the first call and nothing afterwards, because making it moves the
// state on.
std::optional<QByteArray> VKM2MAPICodec::Private::supplyOutboundFrame()
{
    if (state != ConnectState::CONNECT_PENDING)
        return std::nullopt;
    state = ConnectState::AWAITING_CONNECT_RESPONSE;
    return requestLine(QStringLiteral("connectToDevice"), {{"uuid", deviceUuid.toString()}});
}

// Looks for the answer to the connect request. A message that fails one of the checks leaves the
// state as it was, so unrelated traffic does not end the wait.
void VKM2MAPICodec::Private::handleInboundFrame(QJsonObject const& message)
{
    if (state != ConnectState::AWAITING_CONNECT_RESPONSE)
        return;
    QJsonValue const responseValue = message.value(QStringLiteral("response"));
    if (!responseValue.isObject()) {
        qDebug() << "Not a response object.";
        return;
    }
    QJsonObject const response = responseValue.toObject();
    QJsonValue const name = response.value(QStringLiteral("name"));
    if (!name.isString()) {
        qDebug() << "Response lacks a name.";
        return;
    }
    if (name.toString() != QLatin1String("connectToDevice")) {
        qDebug().noquote() << QStringLiteral("Not a known request name: ") + name.toString();
        return;
    }
    std::uint32_t const requestId = read_u32(response.value(QStringLiteral("requestId")));
    if (requestId != lastRequestId) {
        qDebug().noquote() << QStringLiteral("Response not for expected request ID %1, expected: %2")
                                  .arg(requestId)
                                  .arg(lastRequestId);
        return;
    }
    QJsonValue const uuid = response.value(QStringLiteral("deviceUuid"));
    if (!uuid.isString()) {
        qDebug() << "Response lacks a deviceUuid.";
        return;
    }
    // Compared as UUIDs rather than as text, so letter case and surrounding braces make no
    // difference.
    if (read_uuid(uuid) != deviceUuid) {
        qDebug() << "Device UUID does not match expected value.";
        return;
    }
    QJsonValue const resultCode = response.value(QStringLiteral("resultCode"));
    if (!resultCode.isDouble()) {
        qDebug() << "Response lacks a resultCode";
        return;
    }
    std::uint32_t const result = read_u32(resultCode);
    if (result == 0) {
        state = ConnectState::CONNECTED;
        return;
    }
    qDebug().noquote() << QStringLiteral("Response resultCode is non-zero: %1").arg(result);
    state = ConnectState::CONNECT_FAILED;
}

// Offers each message to the connect logic first and then looks for an rxFrame notification.
// INVALID_MESSAGE is raised for text that is no JSON object and for an rxFrame with missing fields
// or an undecodable payload; a well-formed message of another kind, or for another device, only
// leaves a debug line.
void VKM2MAPICodec::Private::handleLine(cvsw::vorlat::Notifier& notifier, QByteArray const& line,
                                        cvsw::vorlat::FramePortal& portal)
{
    QString const text = QString::fromUtf8(line);
    QJsonParseError error;
    QJsonDocument const document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qDebug().noquote() << QStringLiteral("Received command not valid JSON: ") + text;
        notifier.notify(CODEC, INVALID_MESSAGE);
        return;
    }
    QJsonObject const message = document.object();
    handleInboundFrame(message);

    // A missing member reads as an empty object or string, so a message without a response falls
    // through to the notification check.
    QJsonObject const response = message.value(QStringLiteral("response")).toObject();
    if (response.value(QStringLiteral("name")).toString() == QLatin1String("sendFrameToDevice") &&
        read_u32(response.value(QStringLiteral("requestId"))) != lastRequestId) {
        qDebug() << "Unexpected response requestId.";
        return;
    }
    QJsonValue const notificationValue = message.value(QStringLiteral("notification"));
    if (!notificationValue.isObject()) {
        qDebug().noquote() << QStringLiteral("Not a notification: ") + text;
        return;
    }
    QJsonObject const notification = notificationValue.toObject();
    if (notification.value(QStringLiteral("name")).toString() != QLatin1String("rxFrame")) {
        qDebug().noquote() << QStringLiteral("Unexpected notification:") + text;
        return;
    }

    QJsonValue const uuid = notification.value(QStringLiteral("deviceUuid"));
    QJsonValue const frameValue = notification.value(QStringLiteral("frame"));
    QJsonObject const frame = frameValue.toObject();
    QJsonValue const frameType = frame.value(QStringLiteral("frameType"));
    QJsonValue const payload = frame.value(QStringLiteral("payload"));
    // An absent member is an undefined QJsonValue and fails its type test, so presence needs no
    // check of its own. The chain names the first item that is wrong.
    char const* missing = !uuid.isString()         ? "No uuid string provided: "
                          : !frameValue.isObject() ? "No frame object provided: "
                          : !frameType.isDouble()  ? "No frametype provided: "
                          : !payload.isString()    ? "No payload string provided: "
                                                   : nullptr;
    if (missing) {
        qDebug().noquote() << QLatin1String(missing) + text;
        notifier.notify(CODEC, INVALID_MESSAGE);
        return;
    }
    if (read_uuid(uuid) != deviceUuid) {
        qDebug().noquote() << QStringLiteral("Device UUID mis-match: ") + text;
        return;
    }
    QString const encoded = payload.toString();
    QByteArray const bytes = QByteArray::fromBase64(encoded.toLatin1());
    // An empty payload string is a valid frame without data. Qt's default decoding skips
    // characters outside the base64 alphabet, so text such as "!!!!" decodes to nothing and is
    // caught here.
    if (!encoded.isEmpty() && bytes.isEmpty()) {
        qDebug() << "Malformed frame - no payload";
        notifier.notify(CODEC, INVALID_MESSAGE);
        return;
    }
    qDebug().noquote() << QStringLiteral("Passing to inbound frame portal: ") + text;
    qDebug().noquote() << QStringLiteral("payloadSize: %1").arg(bytes.size());
    // The payload pointer refers to the local array above and is valid only during this call; a
    // portal that keeps the data has to copy it.
    portal.receiveFrame(notifier, static_cast<std::uint8_t>(read_u32(frameType) & 0xFF),
                        reinterpret_cast<std::uint8_t const*>(bytes.constData()),
                        static_cast<std::size_t>(bytes.size()));
}

VKM2MAPICodec::VKM2MAPICodec(QUuid const& deviceUuid)
    : d_(std::make_unique<Private>(deviceUuid))
{
}

VKM2MAPICodec::~VKM2MAPICodec() = default;

VKM2MAPICodec::ConnectState VKM2MAPICodec::connectState() const
{
    return d_->state;
}

// On the first call the connect request takes id 1 and the frame id 2; the next frame takes 3.
void VKM2MAPICodec::encode(cvsw::vorlat::Notifier& notifier, std::uint8_t frameType,
                           cvsw::vorlat::Buffer const& payload, cvsw::vorlat::Buffer& output)
{
    if (auto const connect = d_->supplyOutboundFrame())
        if (!append(notifier, output, *connect))
            notifier.notify(CODEC, NO_ROOM);
    QByteArray const bytes(reinterpret_cast<char const*>(payload.data()),
                           static_cast<qsizetype>(payload.size()));
    // Base64 lets arbitrary bytes travel in a JSON string: the bytes 01 02 03 become "AQID".
    QByteArray const line = d_->requestLine(QStringLiteral("sendFrameToDevice"),
                                            {{"frameType", frameType},
                                             {"payload", QString::fromLatin1(bytes.toBase64())},
                                             {"uuid", d_->deviceUuid.toString()}});
    if (!append(notifier, output, line))
        notifier.notify(CODEC, NO_ROOM);
    qDebug().noquote() << QString::fromUtf8(line.chopped(1));
}

// Input may end anywhere within a line. With "ab" already in the frame buffer and "c", a newline
// and "de" arriving, the line "abc" is handled and "de" stays in the buffer for the next call.
void VKM2MAPICodec::decode(cvsw::vorlat::Notifier& notifier, cvsw::vorlat::Buffer const& input,
                           cvsw::vorlat::Buffer& frame, cvsw::vorlat::FramePortal& portal)
{
    // A copy: a portal that re-enters the link may reuse the caller's buffers.
    QByteArray const received(reinterpret_cast<char const*>(input.data()),
                              static_cast<qsizetype>(input.size()));
    qsizetype position = 0;
    while (position < received.size()) {
        qsizetype const end = received.indexOf('\n', position);
        // stop is where this line's text ends and next is where the following line begins; without
        // a newline both are the end of the input.
        qsizetype const stop = end < 0 ? received.size() : end;
        qsizetype const next = end < 0 ? received.size() : end + 1;
        // Drops the tail of an over-long line. The newline that ends it clears the flag, and
        // normal reading resumes right after it.
        if (d_->skippingLine) {
            d_->skippingLine = end < 0;
            position = next;
            continue;
        }
        // Tested before appending, so the frame buffer never grows past the limit. If the newline
        // is already in this input, the whole line is dropped at once; otherwise the flag makes
        // later input drop the rest.
        if (frame.size() + static_cast<std::size_t>(stop - position) > MAX_LINE_BYTES) {
            qDebug() << "Received line longer than" << MAX_LINE_BYTES << "bytes; dropped";
            notifier.notify(CODEC, NO_ROOM);
            frame.clear();
            d_->skippingLine = end < 0;
            position = next;
            continue;
        }
        if (!append(notifier, frame, received.mid(position, stop - position))) {
            notifier.notify(CODEC, NO_ROOM);
            return;
        }
        position = next;
        if (end < 0)
            return;
        // The line is copied out and the buffer emptied before handling, so that code re-entering
        // the link from the portal finds no finished line still in it.
        QByteArray const line(reinterpret_cast<char const*>(frame.data()),
                              static_cast<qsizetype>(frame.size()));
        frame.clear();
        d_->handleLine(notifier, line, portal);
    }
}

} // namespace fwup
