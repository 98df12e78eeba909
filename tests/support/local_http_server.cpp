/*
 * Reads one GET per connection and replies as the handler decides, with a whole body or a
 * deliberately awkward one. Bytes gather until the blank line that ends the head; the target then
 * becomes a full URL, is recorded and goes to the handler. The reply starts at once or after its
 * delay. Progress is kept in the socket's properties and in closures tied to the socket, so it
 * goes when the socket does.
 */
#include "tests/support/local_http_server.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace cvu::test {

LocalHttpServer::LocalHttpServer(Handler handler)
    : handler_(std::move(handler))
{
    if (!server_.listen(QHostAddress::LocalHost))
        ADD_FAILURE() << "the HTTP server cannot listen: " << server_.errorString().toStdString();
    connect(&server_, &QTcpServer::newConnection, this, &LocalHttpServer::onNewConnection);
}

QUrl LocalHttpServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort()));
}

void LocalHttpServer::onNewConnection()
{
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void LocalHttpServer::onReadyRead(QTcpSocket* socket)
{
    // Later bytes on an answered connection are read and dropped, so a second request gets no
    // reply.
    if (socket->property("answered").toBool()) {
        socket->readAll();
        return;
    }
    // A head may arrive in several pieces; searching the joined bytes also finds an end mark split
    // between two reads.
    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    qsizetype const end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (head.size() > HEAD_LIMIT)
            socket->abort();
        else
            socket->setProperty("head", head);
        return;
    }
    socket->setProperty("answered", true);
    QList<QByteArray> const requestLine = head.left(head.indexOf("\r\n")).split(' ');
    // "GET /a.js HTTP/1.1" splits into three parts, of which the second is the target.
    if (requestLine.size() != 3 || requestLine[0] != "GET") {
        socket->abort();
        return;
    }
    answer(socket, requestLine[1]);
}

void LocalHttpServer::answer(QTcpSocket* socket, QByteArray const& target)
{
    QUrl const url = baseUrl().resolved(QUrl::fromEncoded(target));
    requests_ << url;
    HttpReply const reply = handler_ ? handler_(url) : HttpReply{404, {}, HttpReply::Body::SIZED};
    if (reply.kind == HttpReply::Body::NONE)
        return;
    // With the socket as context, the timer's call is dropped if the client goes away during the
    // delay.
    if (reply.delayMs > 0)
        QTimer::singleShot(reply.delayMs, socket, [this, socket, reply] { respond(socket, reply); });
    else
        respond(socket, reply);
}

void LocalHttpServer::respond(QTcpSocket* socket, HttpReply const& reply)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) +
                      (reply.status == 200 ? " OK" : " Error") +
                      "\r\nContent-Type: application/javascript\r\nConnection: close\r\n";
    // A 10-byte body is announced as 10 bytes when SIZED or DRIPPING and as 21 when CUT_SHORT,
    // where the added one keeps the promise too large even for an empty body.
    if (reply.kind == HttpReply::Body::SIZED || reply.kind == HttpReply::Body::DRIPPING)
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    else if (reply.kind == HttpReply::Body::CUT_SHORT)
        head += "Content-Length: " + QByteArray::number(reply.body.size() * 2 + 1) + "\r\n";
    socket->write(head + "\r\n");
    if (reply.kind == HttpReply::Body::DRIPPING)
        drip(socket, reply.body);
    else
        send(socket, reply.body);
}

void LocalHttpServer::send(QTcpSocket* socket, QByteArray const& body)
{
    // In pieces as the socket drains, so that a large body is never copied whole.
    struct Progress {
        qsizetype sent = 0;
        bool done = false;
    };
    // Shared, because the connection below holds its own copy of the closure and must see what the
    // direct call has sent.
    auto const progress = std::make_shared<Progress>();
    auto const sendMore = [socket, body, progress] {
        // A body of 150000 bytes goes as 65536, 65536 and 18928, each piece waiting until less
        // than PIECE_BYTES is pending.
        while (progress->sent < body.size() && socket->bytesToWrite() < PIECE_BYTES) {
            auto const piece = std::min(PIECE_BYTES, body.size() - progress->sent);
            socket->write(body.constData() + progress->sent, piece);
            progress->sent += piece;
        }
        // bytesWritten fires again after the last piece, so done lets the disconnect happen once.
        // An empty body comes here on the first call.
        if (progress->sent == body.size() && !std::exchange(progress->done, true))
            socket->disconnectFromHost();
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, sendMore);
    sendMore();
}

void LocalHttpServer::drip(QTcpSocket* socket, QByteArray const& body)
{
    auto* timer = new QTimer(socket);
    // The closure counts the bytes sent itself, hence mutable. It closes one tick after the last
    // byte: three bytes go at about 50, 100 and 150 ms, and the end comes at 200.
    connect(timer, &QTimer::timeout, socket, [socket, timer, body, sent = qsizetype{0}]() mutable {
        if (sent == body.size()) {
            timer->stop();
            socket->disconnectFromHost();
            return;
        }
        socket->write(body.mid(sent++, 1));
    });
    timer->start(HttpReply::DRIP_INTERVAL_MS);
}

} // namespace cvu::test
