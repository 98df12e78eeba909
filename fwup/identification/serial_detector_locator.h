#pragma once

#include "fwup/contracts/detector_locator.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

namespace fwup {

// What the serial locator reads of one port; a port without USB identifiers reports 0 and 0.
struct SerialPortDescription {
    QString portName;
    QString systemLocation;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
};

using SerialPortList = std::function<QList<SerialPortDescription>()>;

// The serial ports the system lists now.
QList<SerialPortDescription> system_serial_ports();

// Lists the serial ports of one USB vendor and product id as "SRL" locations, in the port list's order.
class SerialDetectorLocator final : public DetectorLocator {
public:
    SerialDetectorLocator(unsigned short vendorId, unsigned short productId,
                          SerialPortList ports = system_serial_ports);

    QStringList getConnectedDetectors() override;

private:
    std::uint16_t const vendorId_;
    std::uint16_t const productId_;
    SerialPortList const ports_;
};

} // namespace fwup
