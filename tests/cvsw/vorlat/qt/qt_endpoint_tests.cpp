/*
 * Tests the endpoint over any QIODevice with a scripted device, and the TCP client endpoint with a
 * real socket to a local server. Outbound bytes leave the buffer only as the device takes them,
 * and signals report just the bytes that moved. On failure the plain endpoint calls its handler,
 * while the TCP one logs a message and closes. The TCP tests need the event loop to run between
 * steps, which they do by waiting on signal spies or on the server.
 */
#include "cvsw/vorlat/qt/qt_tcp_client_endpoint.h"
#include "tests/support/line_json_server.h"
#include "tests/support/message_capture.h"
#include "tests/support/vorlat_test_doubles.h"

#include <QHostAddress>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

using cvsw::vorlat::BasicStdVectorBuffer;
using cvsw::vorlat::QtIoDeviceEndpoint;
using cvsw::vorlat::QtTcpClientEndpoint;
using cvu::test::LineJsonServer;
using cvu::test::MessageCapture;

constexpr int WAIT_MS = 5000;

BasicStdVectorBuffer<> buffer_of(QByteArray const& bytes) {
    return cvu::test::buffer_of(cvu::test::Bytes(bytes.begin(), bytes.end()));
}

QByteArray text_of(cvsw::vorlat::Buffer const& buffer) {
    // Takes the length from the buffer, so zero bytes do not cut the text short.
    return QByteArray(reinterpret_cast<char const*>(buffer.data()), static_cast<qsizetype>(buffer.size()));
}

// A device that takes at most `accepts` bytes per write, fails writes when asked, and reads `incoming`.
class ScriptedDevice : public QIODevice {
public:
    // Unbuffered, so that each call reaches the scripted functions directly and QIODevice holds
    // back no bytes of its own.
    ScriptedDevice() { open(QIODevice::ReadWrite | QIODevice::Unbuffered); }

    // The base class adds whatever QIODevice has buffered itself, as its contract asks of an
    // override.
    qint64 bytesAvailable() const override { return incoming.size() + QIODevice::bytesAvailable(); }

    QByteArray incoming;
    QByteArray written;
    // A mebibyte, far more than a test writes, so by default everything is taken.
    qint64 accepts = 1 << 20;
    bool fails = false;

protected:
    qint64 readData(char* data, qint64 size) override {
        // With nothing incoming this gives 0, which means no data for now; an error would be -1.
        qint64 const count = std::min<qint64>(size, incoming.size());
        std::copy_n(incoming.constData(), count, data);
        incoming.remove(0, count);
        return count;
    }
    qint64 writeData(char const* data, qint64 size) override {
        // QIODevice's sign of a failed write, as distinct from the 0 that a device returns when
        // `accepts` is 0.
        if (fails)
            return -1;
        qint64 const count = std::min(size, accepts);
        written.append(data, count);
        return count;
    }
};

struct CountingHandler : QtIoDeviceEndpoint::IoFailureHandler {
    void onIoFailure() override { ++failures; }
    int failures = 0;
};

TEST(QtIoDeviceEndpoint, WritesWhatTheDeviceTakesAndKeepsTheRest) {
    CountingHandler handler;
    // With false the endpoint keeps its outbound bytes after a failure; the tests below pass true
    // and see them discarded.
    QtIoDeviceEndpoint endpoint(&handler, false);
    ScriptedDevice device;
    // Of the five bytes "abcde" the first write takes "abc" and leaves "de".
    device.accepts = 3;
    endpoint.setDevice(&device);
    QSignalSpy written(&endpoint, &QtIoDeviceEndpoint::dataWritten);
    cvu::test::CountingNotifier notifier;

    auto outbound = buffer_of("abcde");
    endpoint.write(notifier, outbound);
    EXPECT_EQ(device.written, "abc");
    EXPECT_EQ(text_of(outbound), "de");
    ASSERT_EQ(written.count(), 1);
    // The signal carries the bytes the device took, not those it was offered.
    EXPECT_EQ(written.front().front().toByteArray(), "abc");

    // Taking nothing is no failure: the handler's count is still 1 after the failing write that
    // follows.
    device.accepts = 0;
    endpoint.write(notifier, outbound);
    EXPECT_EQ(text_of(outbound), "de") << "a device that takes nothing keeps the bytes waiting";

    device.fails = true;
    endpoint.write(notifier, outbound);
    EXPECT_EQ(handler.failures, 1);
    EXPECT_EQ(text_of(outbound), "de") << "kept: this endpoint does not discard";
}

TEST(QtIoDeviceEndpoint, ReadsWhatTheDeviceHas) {
    QtIoDeviceEndpoint endpoint(nullptr, true);
    ScriptedDevice device;
    endpoint.setDevice(&device);
    QSignalSpy received(&endpoint, &QtIoDeviceEndpoint::dataReceived);
    cvu::test::CountingNotifier notifier;

    BasicStdVectorBuffer<> inbound;
    endpoint.read(notifier, inbound);
    EXPECT_EQ(inbound.size(), 0u);
    // A read that finds nothing must stay silent, or listeners would be given empty data.
    EXPECT_EQ(received.count(), 0);

    device.incoming = "frame bytes";
    endpoint.read(notifier, inbound);
    EXPECT_EQ(text_of(inbound), "frame bytes");
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.front().front().toByteArray(), "frame bytes");
}

TEST(QtIoDeviceEndpoint, ADestroyedDeviceDetachesItself) {
    QtIoDeviceEndpoint endpoint(nullptr, true);
    auto device = std::make_unique<ScriptedDevice>();
    device->incoming = "late";
    endpoint.setDevice(device.get());
    // Destroyed while the endpoint still has it set. Nothing tells the endpoint so explicitly; it
    // must notice by itself, or the calls below would use a dead pointer.
    device.reset();
    cvu::test::CountingNotifier notifier;

    auto outbound = buffer_of("abc");
    endpoint.write(notifier, outbound);
    EXPECT_EQ(outbound.size(), 0u) << "discarded";
    BasicStdVectorBuffer<> inbound;
    endpoint.read(notifier, inbound);
    EXPECT_EQ(inbound.size(), 0u);
    EXPECT_FALSE(endpoint.isOpen());
}

class TcpClientEndpoint : public ::testing::Test {
protected:
    // Returns before the connection stands; it is completed only while events are processed.
    void connectTo(quint16 port) { endpoint.socket().connectToHost(QHostAddress::LocalHost, port); }

    // True once the buffer is empty, whether the bytes were sent or dropped, so the tests check
    // separately which it was.
    bool send(QByteArray const& bytes) {
        auto outbound = buffer_of(bytes);
        endpoint.write(notifier, outbound);
        return outbound.size() == 0;
    }

    LineJsonServer server;
    // Declared after the server, so the socket is gone before the server is.
    QtTcpClientEndpoint endpoint;
    cvu::test::CountingNotifier notifier;
};

TEST_F(TcpClientEndpoint, BytesWrittenBeforeTheConnectionReachTheServer) {
    QSignalSpy written(&endpoint, &QtIoDeviceEndpoint::dataWritten);
    connectTo(server.port());
    // Makes sure the write really comes before the connection, since otherwise the test would
    // prove nothing about early bytes.
    ASSERT_NE(endpoint.socket().state(), QAbstractSocket::ConnectedState);
    ASSERT_TRUE(send("{\"first\":1}\n"));
    EXPECT_EQ(written.count(), 1);

    ASSERT_TRUE(server.waitForLines(1));
    EXPECT_EQ(server.lines(), QList<QByteArray>{"{\"first\":1}"});

    // Set up before the server replies, so that the signal cannot be missed.
    QSignalSpy readyRead(&endpoint, &QtIoDeviceEndpoint::readyRead);
    server.send("{\"reply\":2}\n");
    ASSERT_TRUE(readyRead.wait(WAIT_MS));
    BasicStdVectorBuffer<> inbound;
    endpoint.read(notifier, inbound);
    EXPECT_EQ(text_of(inbound), "{\"reply\":2}\n");
}

TEST_F(TcpClientEndpoint, AServerThatIsDownClosesTheSocketAtEveryWrite) {
    // Nobody listens on the port any more, so the connection attempt fails with an error.
    server.stopListening();
    QSignalSpy failed(&endpoint.socket(), &QAbstractSocket::errorOccurred);
    connectTo(server.port());
    ASSERT_TRUE(failed.wait(WAIT_MS));

    // Begun only after the connection has failed, so that the two messages counted come from the
    // two writes.
    MessageCapture capture;
    EXPECT_TRUE(send("lost\n")) << "dropped";
    EXPECT_TRUE(send("lost again\n")) << "dropped";
    EXPECT_EQ(capture.texts().filter(QStringLiteral("Server IO failed:")).size(), 2)
        << capture.texts().join('\n').toStdString();
    EXPECT_TRUE(capture.texts().filter(QStringLiteral("Server IO failed:")).front().endsWith(". Closing."));
    EXPECT_FALSE(endpoint.isOpen());
}

TEST_F(TcpClientEndpoint, AServerThatGoesAwayClosesTheSocketAtTheNextWrite) {
    QSignalSpy connected(&endpoint.socket(), &QAbstractSocket::connected);
    connectTo(server.port());
    ASSERT_TRUE(connected.wait(WAIT_MS));
    QSignalSpy disconnected(&endpoint.socket(), &QAbstractSocket::disconnected);
    server.hangUp();
    // The socket must have learned of the hang-up before the write, which is then the call that
    // reports it.
    ASSERT_TRUE(disconnected.wait(WAIT_MS));

    MessageCapture capture;
    EXPECT_TRUE(send("lost\n"));
    EXPECT_TRUE(capture.contains(QStringLiteral("Server IO failed:")));
    BasicStdVectorBuffer<> inbound;
    endpoint.read(notifier, inbound);
    EXPECT_EQ(inbound.size(), 0u);
    EXPECT_FALSE(endpoint.isOpen());
}

TEST_F(TcpClientEndpoint, WarnsOfARepeatedConnectionSignal) {
    MessageCapture capture;
    // The signals are emitted by hand. The endpoint starts out unconnected, so a disconnection
    // already counts as repeated; the first connection after it is in order, and only the second
    // draws the warning.
    emit endpoint.socket().disconnected();
    EXPECT_TRUE(capture.contains(QStringLiteral("Double disconnection?")));
    emit endpoint.socket().connected();
    EXPECT_FALSE(capture.contains(QStringLiteral("Double connection?")));
    emit endpoint.socket().connected();
    EXPECT_TRUE(capture.contains(QStringLiteral("Double connection?")));
}

} // namespace
