#include "tests/support/local_http_server.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <gtest/gtest.h>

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
    if (socket->property("answered").toBool()) {
        socket->readAll();
        return;
    }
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
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) +
                      (reply.status == 200 ? " OK" : " Error") +
                      "\r\nContent-Type: application/javascript\r\nConnection: close\r\n";
    if (reply.kind == HttpReply::Body::SIZED)
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    else if (reply.kind == HttpReply::Body::CUT_SHORT)
        head += "Content-Length: " + QByteArray::number(reply.body.size() * 2 + 1) + "\r\n";
    socket->write(head + "\r\n" + reply.body);
    socket->disconnectFromHost();
}

} // namespace cvu::test
