/*
 * Checks how the codec turns frames into newline-ended JSON requests and turns received JSON lines
 * back into frames. A Link keeps the codec, its frame buffer, the notifier and the portal
 * together, so the request id, the connect state and an unfinished line carry over from one call
 * to the next. Helper functions build the lines a server would send. Delivered frames are then
 * read from the portal, faults from event counts and from captured log messages. Cases about
 * answers send a frame first, because an answer is matched against the id of the last request.
 */
#include "fwup/connection/vk_m2m_api_codec.h"
#include "tests/support/message_capture.h"
#include "tests/support/vorlat_test_doubles.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using cvsw::vorlat::BasicStdVectorBuffer;
using cvu::test::Bytes;
using cvu::test::MessageCapture;
using cvu::test::ReceivedFrame;
using State = fwup::VKM2MAPICodec::ConnectState;
namespace layer = cvsw::vorlat::layer;
namespace codec_event = cvsw::vorlat::codec_event;

QUuid const DEVICE = QUuid::fromString(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
QUuid const OTHER = QUuid::fromString(QStringLiteral("{7c9e6679-7425-40de-944b-e07fc1f90ae7}"));

// The newline ends a message for the codec. Without it the bytes would stay in the frame buffer as
// an unfinished line.
QByteArray line_of(QJsonObject const& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// The defaults give a deliverable frame: type 255 and "AQID", the base64 of bytes 1, 2, 3. The
// parameters are JSON values, not typed ones, so that a case can put a wrong type in a field, such
// as the string "255" for the frame type.
QJsonObject rx_frame(QJsonValue type = 0xFF, QJsonValue payload = "AQID", QJsonValue uuid = DEVICE.toString())
{
    return {{"notification", QJsonObject{{"name", "rxFrame"},
                                         {"deviceUuid", uuid},
                                         {"frame", QJsonObject{{"frameType", type}, {"payload", payload}}}}}};
}

// The two inserts run on the copy in extra and replace a name or requestId that it already holds.
QJsonObject response(QString const& name, int requestId, QJsonObject extra = {})
{
    extra.insert("name", name);
    extra.insert("requestId", requestId);
    return {{"response", extra}};
}

// An undefined resultCode leaves the key out of the object, which is how the answer without a
// result is built.
QJsonObject connect_response(int requestId, QJsonValue resultCode = 0,
                             QString const& uuid = DEVICE.toString())
{
    QJsonObject fields{{"deviceUuid", uuid}};
    if (!resultCode.isUndefined())
        fields.insert("resultCode", resultCode);
    return response("connectToDevice", requestId, fields);
}

// One codec with the buffers its connection would keep.
struct Link {
    // Encodes into a fresh buffer, so the returned bytes are just what this call wrote, while the
    // request id and connect state move on in the codec.
    QByteArray send(std::uint8_t type, Bytes const& payload)
    {
        BasicStdVectorBuffer<> out;
        codec.encode(notifier, type, cvu::test::buffer_of(payload), out);
        auto const bytes = cvu::test::bytes_of(out);
        return QByteArray(reinterpret_cast<char const*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    }

    // The input buffer dies on return. What must be remembered of an unfinished line has to be in
    // the frame buffer or in the codec by then.
    void receive(QByteArray const& bytes)
    {
        BasicStdVectorBuffer<> in = cvu::test::buffer_of(Bytes(bytes.begin(), bytes.end()));
        codec.decode(notifier, in, *frame, portal);
    }

    std::uint32_t events(std::uint8_t event) const { return notifier.events(layer::CODEC, event); }

    fwup::VKM2MAPICodec codec{DEVICE};
    BasicStdVectorBuffer<> ownFrame;
    // A pointer, so that a test can put another buffer in place of ownFrame. It points into this
    // object, so a copied Link would still write to the buffer of the original.
    cvsw::vorlat::Buffer* frame = &ownFrame;
    cvu::test::CountingNotifier notifier;
    cvu::test::RecordingPortal portal;
};

// The first encode writes two lines at once, the connect request with id 1 and the frame with id
// 2, and does not wait for an answer. The second encode finds the connect request already sent and
// writes its frame alone, with id 3. The expected keys stand in alphabetical order because
// QJsonObject keeps them sorted.
TEST(VKM2MAPICodecEncoding, ConnectsWithTheFirstFrameThenSendsFramesAlone)
{
    Link link;
    QString const uuid = DEVICE.toString();
    EXPECT_EQ(link.codec.connectState(), State::CONNECT_PENDING);

    EXPECT_EQ(link.send(0xFF, {1, 2, 3}),
              "{\"request\":{\"id\":1,\"name\":\"connectToDevice\",\"parameters\":{\"uuid\":\"" +
                  uuid.toLatin1() +
                  "\"}}}\n"
                  "{\"request\":{\"id\":2,\"name\":\"sendFrameToDevice\",\"parameters\":{\"frameType\":255,"
                  "\"payload\":\"AQID\",\"uuid\":\"" +
                  uuid.toLatin1() + "\"}}}\n");
    EXPECT_EQ(link.codec.connectState(), State::AWAITING_CONNECT_RESPONSE);
    EXPECT_EQ(link.send(0xF4, {}),
              "{\"request\":{\"id\":3,\"name\":\"sendFrameToDevice\",\"parameters\":{\"frameType\":244,"
              "\"payload\":\"\",\"uuid\":\"" +
                  uuid.toLatin1() + "\"}}}\n");
}

TEST(VKM2MAPICodecDecoding, DeliversEveryCompleteLineInOrderAndKeepsTheRest)
{
    // Nothing is sent on this link, so the frames are delivered even though the codec is still in
    // CONNECT_PENDING.
    Link link;
    QByteArray const first = line_of(rx_frame(0xFF, "AQID"));
    QByteArray const second = line_of(rx_frame(0xF4, "BAU="));
    QByteArray const third = line_of(rx_frame(0xF5, "Bg=="));

    link.receive(first + second + third.left(10));
    EXPECT_EQ(link.portal.frames, (std::vector<ReceivedFrame>{{0xFF, {1, 2, 3}}, {0xF4, {4, 5}}}));
    EXPECT_EQ(link.frame->size(), 10u) << "the unfinished line waits in the frame buffer";

    // This brings bytes 10 to 29 of the third line, still without its newline, so the count stays
    // at two. The next call brings the rest from byte 30 and completes the line.
    link.receive(third.mid(10, 20));
    EXPECT_EQ(link.portal.frames.size(), 2u);
    link.receive(third.mid(30));
    ASSERT_EQ(link.portal.frames.size(), 3u);
    EXPECT_EQ(link.portal.frames.back(), (ReceivedFrame{0xF5, {6}}));
    EXPECT_EQ(link.frame->size(), 0u);
    // A line that arrives in pieces is normal input and raises no event.
    EXPECT_TRUE(link.notifier.allEvents().empty());
}

// One received line and its outcome: the frame it delivers, if any, the number of INVALID_MESSAGE
// events and a part of the logged text. With an empty message the log is not checked.
struct Inbound {
    char const* name;
    QByteArray line;
    std::optional<ReceivedFrame> delivered;
    std::uint32_t invalidEvents;
    QString message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Inbound. Failures then show the case name instead of the raw bytes of the struct.
void PrintTo(Inbound const& c, std::ostream* out)
{
    *out << c.name;
}

class VKM2MAPICodecInbound : public ::testing::TestWithParam<Inbound> {};

// toObject() returns a copy, so the shortened notification has to be stored back into the message.
QJsonObject without_in_notification(QString const& key)
{
    QJsonObject message = rx_frame();
    QJsonObject notification = message["notification"].toObject();
    notification.remove(key);
    message["notification"] = notification;
    return message;
}

// Lines that are malformed count as one INVALID_MESSAGE each. Well-formed lines that are not
// wanted, such as those for another device, other notifications and responses, are logged without
// an event. In the first row 511 is 0x1FF, and its low eight bits give the type 0xFF.
INSTANTIATE_TEST_SUITE_P(
    Lines, VKM2MAPICodecInbound,
    ::testing::Values(
        Inbound{"FrameTypeCutToEightBits", line_of(rx_frame(511)), ReceivedFrame{0xFF, {1, 2, 3}}, 0, {}},
        Inbound{"EmptyPayload", line_of(rx_frame(0xFF, "")), ReceivedFrame{0xFF, {}}, 0, {}},
        Inbound{"UuidWithoutBraces",
                line_of(rx_frame(0xFF, "AQID", DEVICE.toString(QUuid::WithoutBraces))),
                ReceivedFrame{0xFF, {1, 2, 3}},
                0,
                {}},
        Inbound{"EmptyLine", "\n", std::nullopt, 1, "Received command not valid JSON: "},
        Inbound{"NotAnObject", "[1,2]\n", std::nullopt, 1, "Received command not valid JSON: [1,2]"},
        Inbound{"PayloadOutsideTheAlphabet", line_of(rx_frame(0xFF, "!!!!")), std::nullopt, 1,
                "Malformed frame - no payload"},
        Inbound{"OtherDevice", line_of(rx_frame(0xFF, "AQID", OTHER.toString())), std::nullopt, 0,
                "Device UUID mis-match: "},
        Inbound{"OtherNotification", line_of({{"notification", QJsonObject{{"name", "deviceList"}}}}),
                std::nullopt, 0, "Unexpected notification:"},
        Inbound{"NoUuid", line_of(without_in_notification("deviceUuid")), std::nullopt, 1,
                "No uuid string provided: "},
        Inbound{"NoFrame", line_of(without_in_notification("frame")), std::nullopt, 1,
                "No frame object provided: "},
        Inbound{"FrameTypeNotANumber", line_of(rx_frame("255")), std::nullopt, 1, "No frametype provided: "},
        Inbound{"PayloadNotAString", line_of(rx_frame(0xFF, 7)), std::nullopt, 1,
                "No payload string provided: "},
        // After one sent frame the last id is 2.
        Inbound{"ResponseToTheLastFrame", line_of(response("sendFrameToDevice", 2)), std::nullopt, 0,
                "Not a notification: "},
        Inbound{"ResponseToAnotherFrame", line_of(response("sendFrameToDevice", 1)), std::nullopt, 0,
                "Unexpected response requestId."}),
    [](auto const& info) { return std::string(info.param.name); });

TEST_P(VKM2MAPICodecInbound, DeliversOrDropsTheLine)
{
    Link link;
    link.send(0xFF, {1});
    MessageCapture capture;
    // A good line after it shows that decoding goes on.
    link.receive(GetParam().line + line_of(rx_frame(0x01, "CQ==")));

    // The trailing good line, byte 9 under type 0x01, is expected in each case. It comes after the
    // frame of the tested line, or alone if that line is dropped.
    std::vector<ReceivedFrame> expected;
    if (GetParam().delivered)
        expected.push_back(*GetParam().delivered);
    expected.push_back({0x01, {9}});
    EXPECT_EQ(link.portal.frames, expected);
    EXPECT_EQ(link.events(codec_event::INVALID_MESSAGE), GetParam().invalidEvents);
    if (!GetParam().message.isEmpty()) {
        EXPECT_TRUE(capture.contains(GetParam().message)) << capture.texts().join('\n').toStdString();
    }
}

// An answer changes the state only if its request id, name and device match and it has a
// resultCode. Zero leads to CONNECTED and 3 to CONNECT_FAILED, while an answer that does not match
// leaves the codec waiting.
TEST(VKM2MAPICodecConnecting, TakesOnlyAMatchingAnswerToTheLastRequest)
{
    struct Case {
        char const* name;
        QJsonObject answer;
        State state;
        QString message;
    };
    Case const cases[] = {
        // The connect request went out with a frame request, so the connect answer's id is not the last.
        {"connect id", connect_response(1), State::AWAITING_CONNECT_RESPONSE,
         "Response not for expected request ID 1, expected: 2"},
        {"success", connect_response(2), State::CONNECTED, {}},
        {"refused", connect_response(2, 3), State::CONNECT_FAILED, "Response resultCode is non-zero: 3"},
        {"other device", connect_response(2, 0, OTHER.toString()), State::AWAITING_CONNECT_RESPONSE,
         "Device UUID does not match expected value."},
        {"no result", connect_response(2, QJsonValue::Undefined), State::AWAITING_CONNECT_RESPONSE,
         "Response lacks a resultCode"},
        {"other request", response("listDevices", 2), State::AWAITING_CONNECT_RESPONSE,
         "Not a known request name: listDevices"},
        {"notification", rx_frame(), State::AWAITING_CONNECT_RESPONSE, "Not a response object."},
    };
    for (auto const& c : cases) {
        Link link;
        link.send(0xFF, {1});
        MessageCapture capture;
        link.receive(line_of(c.answer));
        EXPECT_EQ(link.codec.connectState(), c.state) << c.name;
        if (!c.message.isEmpty()) {
            EXPECT_TRUE(capture.contains(c.message)) << c.name << "\n"
                                                     << capture.texts().join('\n').toStdString();
        }
    }

    // The first request gets id 1, so id 0 is what a counter that has not moved yet could match.
    // The state has to stay as it is even then.
    Link unsent;
    unsent.receive(line_of(connect_response(0)));
    EXPECT_EQ(unsent.codec.connectState(), State::CONNECT_PENDING) << "no connect request was sent";
}

TEST(VKM2MAPICodecDecoding, DropsAnOverlongLineWithoutHoldingIt)
{
    auto const limit = static_cast<qsizetype>(fwup::VKM2MAPICodec::MAX_LINE_BYTES);
    QByteArray const good = line_of(rx_frame());
    struct Case {
        char const* name;
        std::vector<QByteArray> chunks;
    };
    // One byte over the limit and without a newline. In pieces it arrives as limit - 10 bytes,
    // then 11 more that cross the limit, then another limit's worth. The "z" and newline finally
    // end the dropped line, and the good line behind them must still be read.
    QByteArray const overlong(limit + 1, 'x');
    Case const cases[] = {
        {"in one chunk", {overlong + "\n" + good}},
        {"arriving in pieces",
         {overlong.left(limit - 10), overlong.mid(limit - 10), QByteArray(limit, 'y'), "z\n" + good}},
    };
    for (auto const& c : cases) {
        Link link;
        for (auto const& chunk : c.chunks) {
            link.receive(chunk);
            EXPECT_LE(link.frame->size(), fwup::VKM2MAPICodec::MAX_LINE_BYTES) << c.name;
        }
        // The event is counted once for the line, not once for each chunk that is thrown away.
        EXPECT_EQ(link.events(codec_event::NO_ROOM), 1u) << c.name;
        EXPECT_EQ(link.events(codec_event::INVALID_MESSAGE), 0u)
            << c.name << ": the tail is not read as a line";
        EXPECT_EQ(link.portal.frames, (std::vector<ReceivedFrame>{{0xFF, {1, 2, 3}}})) << c.name;
    }

    Link atTheLimit;
    QByteArray padded = good;
    // The size of good includes its newline, so the padded array has limit + 1 bytes and the line
    // without the newline has exactly the limit. The spaces go in after the opening brace, where
    // JSON allows them.
    padded.insert(1, QByteArray(limit - good.size() + 1, ' '));
    atTheLimit.receive(padded);
    EXPECT_EQ(atTheLimit.portal.frames.size(), 1u) << "a line of exactly the limit is read";
}

TEST(VKM2MAPICodecDecoding, ReportsAFrameBufferWithoutRoom)
{
    Link link;
    // The line arrives whole, yet it is not delivered, since it has to pass through the frame
    // buffer. The link keeps just a pointer to this buffer, which must therefore live until
    // receive returns.
    cvu::test::LimitedBuffer small(8);
    link.frame = &small;
    link.receive(line_of(rx_frame()));
    EXPECT_EQ(link.events(codec_event::NO_ROOM), 1u);
    EXPECT_TRUE(link.portal.frames.empty());
}

} // namespace
