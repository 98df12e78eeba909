/*
 * Moves bytes between a QSerialPort and the link's buffers, with a short bounded wait on writing
 * and none on reading. Both directions end in fail() on a real port error, which reports it and
 * closes the port.
 */
#include "fwup/connection/serial_port_endpoint.h"

#include <QDebug>

#include <algorithm>

namespace fwup {

namespace {

// A wait that runs out is no failure: the bytes stay with the port and leave when it can take them.
bool is_port_failure(QSerialPort::SerialPortError error)
{
    return error != QSerialPort::NoError && error != QSerialPort::TimeoutError;
}

} // namespace

bool SerialPortEndpoint::open(QString const& portName)
{
    port_.setPortName(portName);
    return port_.open(QIODevice::ReadWrite);
}

void SerialPortEndpoint::write(cvsw::vorlat::Notifier& notifier, cvsw::vorlat::Buffer& outbound)
{
    if (!port_.isOpen()) {
        outbound.clear();
        return;
    }
    if (outbound.size() == 0)
        return;
    // The port may take fewer bytes than offered; only those it took are consumed, and the rest
    // stay in the buffer for a later call.
    auto const written = port_.write(reinterpret_cast<char const*>(outbound.data()), qint64(outbound.size()));
    if (written < 0) {
        fail(notifier);
        return;
    }
    outbound.consume(notifier, std::size_t(written));
    // The return value is not needed: error() below tells a harmless timeout from a failure.
    port_.waitForBytesWritten(WRITE_WAIT_MS);
    if (is_port_failure(port_.error()))
        fail(notifier);
}

void SerialPortEndpoint::read(cvsw::vorlat::Notifier& notifier, cvsw::vorlat::Buffer& inbound)
{
    if (!port_.isOpen())
        return;
    if (is_port_failure(port_.error())) {
        fail(notifier);
        return;
    }
    // With 100 bytes waiting and room for 64, this reads 64 and leaves 36 in the port.
    auto const count = std::min<std::size_t>(std::size_t(port_.bytesAvailable()), inbound.freeSpace());
    auto* const room = inbound.prepare(notifier, count);
    if (room == nullptr)
        return;
    auto const received = port_.read(reinterpret_cast<char*>(room), qint64(count));
    if (received < 0) {
        qDebug() << "No data read";
        fail(notifier);
        return;
    }
    inbound.commit(notifier, std::size_t(received));
}

void SerialPortEndpoint::fail(cvsw::vorlat::Notifier& notifier)
{
    notifier.notify(cvsw::vorlat::layer::ENDPOINT, cvsw::vorlat::endpoint_event::TRANSFER_FAILED);
    port_.close();
}

} // namespace fwup
