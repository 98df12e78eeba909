/*
 * Moves bytes between a borrowed QIODevice and the codec side's buffers. A write hands over the
 * whole outbound buffer and consumes what the device took; a read fills the free space of the
 * inbound buffer and commits what arrived. Both signal the traffic, and both go through one
 * failure report, which does nothing without a handler.
 */
#include "cvsw/vorlat/qt/qt_io_device_endpoint.h"

#include <algorithm>

namespace cvsw::vorlat {

QtIoDeviceEndpoint::QtIoDeviceEndpoint(IoFailureHandler* failureHandler, bool discardUnwritableData)
    : failureHandler_(failureHandler)
    , discardUnwritableData_(discardUnwritableData) {}

void QtIoDeviceEndpoint::setDevice(QIODevice* device) {
    if (device_)
        disconnect(deviceWatch_);
    device_ = device;
    if (!device)
        return;
    connect(device, &QIODevice::readyRead, this, &QtIoDeviceEndpoint::readyRead);
    // A direct connection clears the pointer while the device is still being destroyed, so no
    // later read or write can reach it.
    deviceWatch_ = connect(
        device, &QObject::destroyed, this, [this] { device_ = nullptr; }, Qt::DirectConnection);
}

void QtIoDeviceEndpoint::reportFailure() {
    if (failureHandler_)
        failureHandler_->onIoFailure();
}

void QtIoDeviceEndpoint::write(Notifier& notifier, Buffer& outbound) {
    if (device_) {
        if (outbound.size() == 0)
            return;
        auto const* bytes = reinterpret_cast<char const*>(outbound.data());
        qint64 const written = device_->write(bytes, static_cast<qint64>(outbound.size()));
        if (written > 0) {
            // Signalled before the consume, because bytes points into the outbound buffer's own
            // storage.
            emit dataWritten(QByteArray(bytes, static_cast<qsizetype>(written)));
            outbound.consume(notifier, static_cast<std::size_t>(written));
            return;
        }
        if (written == 0)
            return;
        reportFailure();
    }
    if (discardUnwritableData_)
        outbound.clear();
}

void QtIoDeviceEndpoint::read(Notifier& notifier, Buffer& inbound) {
    if (!device_)
        return;
    qint64 const available = device_->bytesAvailable();
    if (available <= 0)
        return;
    // What exceeds the free space stays in the device for a later read: with 500 bytes available
    // and room for 200, this call asks for 200.
    auto const count = std::min(static_cast<std::size_t>(available), inbound.freeSpace());
    std::uint8_t* const room = inbound.prepare(notifier, count);
    if (room == nullptr)
        return;
    qint64 const received = device_->read(reinterpret_cast<char*>(room), static_cast<qint64>(count));
    if (received < 0) {
        reportFailure();
        return;
    }
    if (received == 0)
        return;
    inbound.commit(notifier, static_cast<std::size_t>(received));
    emit dataReceived(
        QByteArray(reinterpret_cast<char const*>(inbound.data()), static_cast<qsizetype>(inbound.size())));
}

} // namespace cvsw::vorlat
