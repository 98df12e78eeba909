#pragma once

#include "cvsw/vorlat/qt/qt_io_device_endpoint.h"

#include <QTcpSocket>

namespace cvsw::vorlat {

// An endpoint that owns a TCP socket. Bytes written before the connection is up wait in the socket; a
// failed read or write closes the socket for good, and from then on outbound bytes are dropped.
class QtTcpClientEndpoint final : public QtIoDeviceEndpoint, public QtIoDeviceEndpoint::IoFailureHandler {
public:
    QtTcpClientEndpoint();
    ~QtTcpClientEndpoint() override;

    // Through which the owner connects.
    QTcpSocket& socket() { return socket_; }

    void onIoFailure() override;

private:
    QTcpSocket socket_;
    bool connected_ = false;
};

} // namespace cvsw::vorlat
