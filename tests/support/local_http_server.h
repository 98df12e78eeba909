#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <functional>

class QTcpSocket;

namespace cvu::test {

struct HttpReply {
    enum class Body {
        SIZED,     // with a Content-Length
        UNSIZED,   // without one; the end of the connection ends the body
        CUT_SHORT, // announces twice its size, sends the bytes it has and hangs up
        NONE,      // never answers, keeps the connection open
        DRIPPING,  // with a Content-Length, one byte of the body every DRIP_INTERVAL_MS
    };

    static constexpr int DRIP_INTERVAL_MS = 50;

    int status = 200;
    QByteArray body;
    Body kind = Body::SIZED;
    // The answer begins this long after the request arrived, as from a slow service.
    int delayMs = 0;
};

// An HTTP server on 127.0.0.1 that answers every GET with what the handler returns for its URL, then
// closes the connection. It records the URLs asked for, in order.
class LocalHttpServer : public QObject {
public:
    using Handler = std::function<HttpReply(QUrl const& url)>;

    explicit LocalHttpServer(Handler handler = {});

    void setHandler(Handler handler) { handler_ = std::move(handler); }
    // http://127.0.0.1:<port>/
    QUrl baseUrl() const;
    QList<QUrl> const& requests() const { return requests_; }

private:
    // A request head larger than this is refused by hanging up.
    static constexpr qsizetype HEAD_LIMIT = 16384;
    static constexpr qsizetype PIECE_BYTES = 65536;

    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void answer(QTcpSocket* socket, QByteArray const& target);
    void respond(QTcpSocket* socket, HttpReply const& reply);
    void send(QTcpSocket* socket, QByteArray const& body);
    void drip(QTcpSocket* socket, QByteArray const& body);

    QTcpServer server_;
    Handler handler_;
    QList<QUrl> requests_;
};

} // namespace cvu::test
