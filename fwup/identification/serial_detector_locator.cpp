/*
 * Turns the serial ports of one USB vendor and product id into location strings. The ports come
 * from a replaceable function, by default the Qt query below. It is called again for each search,
 * so a port plugged in since the last one is found.
 */
#include "fwup/identification/serial_detector_locator.h"

#include "fwup/identification/usb_id_field.h"

#include <QSerialPortInfo>

#include <utility>

namespace fwup {

QList<SerialPortDescription> system_serial_ports() {
    QList<SerialPortDescription> ports;
    for (auto const& port : QSerialPortInfo::availablePorts())
        ports.append(
            {port.portName(), port.systemLocation(), port.vendorIdentifier(), port.productIdentifier()});
    return ports;
}

SerialDetectorLocator::SerialDetectorLocator(unsigned short vendorId, unsigned short productId,
                                             SerialPortList ports)
    : vendorId_(vendorId)
    , productId_(productId)
    , ports_(std::move(ports)) {}

QStringList SerialDetectorLocator::getConnectedDetectors() {
    QStringList locations;
    for (auto const& port : ports_()) {
        if (port.vendorId != vendorId_ || port.productId != productId_)
            continue;
        // Vendor 0x12ab and product 1 on ttyUSB0 give SRL::0x12ab::0x0001::ttyUSB0::/dev/ttyUSB0.
        locations.append(QStringList{QStringLiteral("SRL"), usb_id_field(port.vendorId),
                                     usb_id_field(port.productId), port.portName, port.systemLocation}
                             .join(QStringLiteral("::")));
    }
    return locations;
}

} // namespace fwup
