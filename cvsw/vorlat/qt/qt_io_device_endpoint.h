#pragma once

#include "cvsw/vorlat/endpoint.h"

#include <QByteArray>
#include <QIODevice>
#include <QMetaObject>
#include <QObject>

namespace cvsw::vorlat {

// Moves bytes over any Qt I/O device it is given, which it does not own. Reads take what the device has;
// writes hand the device all outbound bytes and keep what it did not take.
class QtIoDeviceEndpoint : public QObject, public Endpoint {
    Q_OBJECT

public:
    // Told of every failed read or write.
    class IoFailureHandler {
    public:
        virtual void onIoFailure() = 0;

    protected:
        ~IoFailureHandler() = default;
    };

    // With `discardUnwritableData`, outbound bytes that cannot be written (no device, a failed write) are
    // dropped instead of kept for the next write.
    QtIoDeviceEndpoint(IoFailureHandler* failureHandler, bool discardUnwritableData);

    // Null detaches; a destroyed device detaches itself.
    void setDevice(QIODevice* device);

    void write(Notifier& notifier, Buffer& outbound) override;
    void read(Notifier& notifier, Buffer& inbound) override;
    bool isOpen() const override { return device_ && device_->isOpen(); }

signals:
    void dataReceived(QByteArray const& bytes);
    void dataWritten(QByteArray const& bytes);
    void readyRead();

protected:
    void setFailureHandler(IoFailureHandler* failureHandler) { failureHandler_ = failureHandler; }

private:
    void reportFailure();

    IoFailureHandler* failureHandler_;
    QIODevice* device_ = nullptr;
    QMetaObject::Connection deviceWatch_;
    bool discardUnwritableData_;
};

} // namespace cvsw::vorlat
