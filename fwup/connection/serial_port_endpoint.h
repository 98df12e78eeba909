#pragma once

#include "cvsw/vorlat/endpoint.h"

#include <QSerialPort>
#include <QString>

namespace fwup {

// Moves bytes over a serial port with QSerialPort's default line settings. A port that fails is closed
// for good; from then on outbound bytes are dropped.
class SerialPortEndpoint final : public cvsw::vorlat::Endpoint {
public:
    // How long a write waits for the port to take its bytes before the pump goes on.
    static constexpr int WRITE_WAIT_MS = 10;

    // Opens the port read-write; on failure errorString() says why.
    bool open(QString const& portName);
    QString errorString() const { return port_.errorString(); }

    void write(cvsw::vorlat::Notifier& notifier, cvsw::vorlat::Buffer& outbound) override;
    void read(cvsw::vorlat::Notifier& notifier, cvsw::vorlat::Buffer& inbound) override;
    bool isOpen() const override { return port_.isOpen(); }

private:
    void fail(cvsw::vorlat::Notifier& notifier);

    QSerialPort port_;
};

} // namespace fwup
