#include "cvsw/vorlat/qt/qt_tcp_client_endpoint.h"

#include <QDebug>

namespace cvsw::vorlat {

QtTcpClientEndpoint::QtTcpClientEndpoint()
    : QtIoDeviceEndpoint(nullptr, true) {
    // Set here rather than passed up: the handler base is not built yet when the endpoint base is.
    setFailureHandler(this);
    connect(&socket_, &QTcpSocket::connected, this, [this] {
        if (connected_)
            qWarning() << "Double connection?";
        connected_ = true;
    });
    connect(&socket_, &QTcpSocket::disconnected, this, [this] {
        if (!connected_)
            qWarning() << "Double disconnection?";
        connected_ = false;
    });
    setDevice(&socket_);
}

QtTcpClientEndpoint::~QtTcpClientEndpoint() {
    // The socket closes as it goes and must not report that to a half-destroyed endpoint.
    socket_.disconnect(this);
    setDevice(nullptr);
}

void QtTcpClientEndpoint::onIoFailure() {
    qDebug().noquote() << "Server IO failed:" << socket_.errorString() + QStringLiteral(". Closing.");
    socket_.close();
}

} // namespace cvsw::vorlat
