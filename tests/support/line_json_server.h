#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

namespace cvu::test {

// A TCP server on 127.0.0.1 speaking newline-delimited JSON, as the RO V2U API server does: it keeps
// every line its clients send and can answer, send lines of its own, or hang up.
class LineJsonServer : public QObject {
public:
    LineJsonServer();

    quint16 port() const { return server_.serverPort(); }
    // Every line received, in order, without its line feed.
    QList<QByteArray> const& lines() const { return lines_; }
    int connectionCount() const { return connectionCount_; }
    // Waits, for at most `ms`, until `count` lines have arrived.
    bool waitForLines(int count, int ms = 5000);

    // Sends the bytes to every connected client as they are.
    void send(QByteArray const& bytes);
    void hangUp();
    void stopListening() { server_.close(); }

    // Called with each received line; its result, when not empty, goes back to that client.
    std::function<QByteArray(QByteArray const& line)> answer;
    // Sent to each client as it connects, when not empty.
    QByteArray greeting;

private:
    // A longer line ends the client's connection.
    static constexpr qsizetype LINE_LIMIT = 1 << 20;

    void onReadyRead(QTcpSocket* client);

    QTcpServer server_;
    QList<QTcpSocket*> clients_;
    QList<QByteArray> lines_;
    int connectionCount_ = 0;
};

} // namespace cvu::test
