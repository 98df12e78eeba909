/*
 * Names the one configured TCP detector without connecting to it; both checks below only log, so
 * the list has exactly one entry, with port 5000 written as the plain last field 5000.
 */
#include "fwup/identification/tcp_detector_locator.h"

#include "fwup/connection/detector_location.h"

#include <QDebug>

namespace fwup {

TcpDetectorLocator::TcpDetectorLocator(QString const& address, unsigned short port)
    : address_(address)
    , port_(port) {}

QStringList TcpDetectorLocator::getConnectedDetectors() {
    if (address_.isEmpty())
        qDebug() << "No address is provided!" << address_;
    if (!is_dotted_quad_ipv4_address(address_))
        qDebug() << "Bad address supplied" << address_;
    return {QStringList{QStringLiteral("TCP_CLIENT"), address_, QString::number(port_)}.join(
        QStringLiteral("::"))};
}

} // namespace fwup
