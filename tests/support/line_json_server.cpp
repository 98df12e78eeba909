/*
 * Accepts clients on a loopback port the system picks and splits their bytes into lines, kept in
 * one list for all clients. The work is done in slots, so the event loop must turn for lines to
 * arrive, as it does inside waitForLines.
 */
#include "tests/support/line_json_server.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

namespace cvu::test {

LineJsonServer::LineJsonServer()
{
    if (!server_.listen(QHostAddress::LocalHost))
        ADD_FAILURE() << "the line server cannot listen: " << server_.errorString().toStdString();
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* client = server_.nextPendingConnection()) {
            ++connectionCount_;
            client->setParent(this);
            clients_ << client;
            connect(client, &QTcpSocket::readyRead, this, [this, client] { onReadyRead(client); });
            connect(client, &QTcpSocket::disconnected, this, [this, client] {
                clients_.removeAll(client);
                client->deleteLater();
            });
            if (!greeting.isEmpty())
                client->write(greeting);
        }
    });
}

bool LineJsonServer::waitForLines(int count, int ms)
{
    return QTest::qWaitFor([this, count] { return lines_.size() >= count; }, ms);
}

void LineJsonServer::onReadyRead(QTcpSocket* client)
{
    while (client->canReadLine()) {
        QByteArray line = client->readLine(LINE_LIMIT);
        // canReadLine has seen a line feed, so a line without one was cut at LINE_LIMIT.
        if (!line.endsWith('\n')) {
            client->abort();
            return;
        }
        line.chop(1);
        lines_ << line;
        if (answer)
            if (QByteArray const reply = answer(line); !reply.isEmpty())
                client->write(reply);
    }
    // What is left has no line feed yet; this keeps an endless line from filling memory.
    if (client->bytesAvailable() > LINE_LIMIT)
        client->abort();
}

void LineJsonServer::send(QByteArray const& bytes)
{
    for (auto* client : clients_)
        client->write(bytes);
}

void LineJsonServer::hangUp()
{
    // The list is emptied and the slots disconnected first, because abort emits disconnected,
    // whose slot would change the list during this loop.
    for (auto* client : std::exchange(clients_, {})) {
        client->disconnect(this);
        client->abort();
        client->deleteLater();
    }
}

} // namespace cvu::test
