#include "fwup/connection/detector_location.h"

#include <QDebug>
#include <QRegularExpression>

#include <optional>

namespace fwup {

namespace {

QString const SEPARATOR = QStringLiteral("::");

QStringList split_location(QString const& location)
{
    return location.split(SEPARATOR, Qt::KeepEmptyParts);
}

// Hexadecimal parts may carry a "0x" prefix in either case; decimal parts may not.
std::optional<std::uint16_t> to_u16(QString const& text, int base)
{
    bool ok = false;
    auto const value = text.toUShort(&ok, base);
    return ok ? std::optional<std::uint16_t>(value) : std::nullopt;
}

bool split_vendor_and_product(QStringList const& parts, std::uint16_t& vendorId, std::uint16_t& productId)
{
    auto const vendor = to_u16(parts[1], 16);
    if (!vendor) {
        qDebug() << "Cannot convert VID string to quint16.";
        return false;
    }
    vendorId = *vendor;
    auto const product = to_u16(parts[2], 16);
    if (!product) {
        qDebug() << "Cannot convert PID string to quint16.";
        return false;
    }
    productId = *product;
    return true;
}

bool matches(QString const& pattern, QString const& text)
{
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption).match(text).hasMatch();
}

// The dotted quad is decimal; QHostAddress would read an octet with a leading zero ("010") as octal and
// so reach another host than the one the location names.
QHostAddress decimal_ipv4_address(QString const& dottedQuad)
{
    quint32 address = 0;
    for (auto const& octet : dottedQuad.split(QLatin1Char('.')))
        address = (address << 8) | octet.toUInt();
    return QHostAddress(address);
}

} // namespace

bool try_split_detector_location_string(QString const& location, HidLocationInfo& out)
{
    auto const parts = split_location(location);
    if (parts[0] != QLatin1String("HID"))
        return false;
    if (parts.size() != 4) {
        qDebug() << "HID detector location information is Invalid";
        return false;
    }
    if (!split_vendor_and_product(parts, out.vendorId, out.productId))
        return false;
    out.path = parts[3];
    return true;
}

bool try_split_detector_location_string(QString const& location, SerialLocationInfo& out)
{
    auto const parts = split_location(location);
    if (parts[0] != QLatin1String("SRL"))
        return false;
    if (parts.size() != 5) {
        qDebug() << "Serial detector location information is Invalid";
        return false;
    }
    if (!split_vendor_and_product(parts, out.vendorId, out.productId))
        return false;
    out.portName = parts[3];
    out.systemLocation = parts[4];
    return true;
}

bool try_split_detector_location_string(QString const& location, TcpLocationInfo& out)
{
    static QString const IPV4_PATTERN = QStringLiteral(
        "^(([01]?[0-9]?[0-9]|2[0-4][0-9]|25[0-5])\\.){3}([01]?[0-9]?[0-9]|2[0-4][0-9]|25[0-5])$");

    auto const parts = split_location(location);
    if (parts[0] != QLatin1String("TCP_CLIENT"))
        return false;
    if (parts.size() != 3) {
        qDebug() << "TCP location information is Invalid";
        return false;
    }
    auto const& address = parts[1];
    if (address.isEmpty()) {
        qDebug() << "No address is provided!";
        return false;
    }
    if (!matches(IPV4_PATTERN, address)) {
        qDebug() << "Bad address supplied" << address;
        return false;
    }
    auto const port = to_u16(parts[2], 10);
    if (!port) {
        qDebug() << "Cannot convert Port string to quint16";
        return false;
    }
    out.port = *port;
    out.address = decimal_ipv4_address(address);
    return true;
}

bool try_split_detector_location_string(QString const& location, VorlatCommanderLocationInfo& out)
{
    auto const parts = split_location(location);
    if (parts.size() != 4) {
        qDebug() << "VK_M2M detector location information is Invalid";
        return false;
    }
    if (parts[0] != QLatin1String("VK_M2M"))
        return false;
    auto const uuid = QUuid::fromString(parts[1]);
    if (uuid.isNull()) {
        qDebug() << "Invalid device UUID string.";
        return false;
    }
    out.deviceUuid = uuid;
    out.host = parts[2];
    auto const port = to_u16(parts[3], 10);
    if (!port) {
        qDebug() << "Cannot convert port number string to quint16.";
        return false;
    }
    out.port = *port;
    return true;
}

bool try_split_detector_location_string(QString const& location, TunnelInfo& out)
{
    auto const parts = split_location(location);
    if (parts[0] != QLatin1String("TNLV3"))
        return false;
    if (parts.size() <= 3) {
        qDebug() << "Tunnel location information is Invalid";
        return false;
    }
    auto const tunnelPort = to_u16(parts[1], 10);
    if (!tunnelPort) {
        qDebug() << "Invalid tunnel port information provided!";
        return false;
    }
    out.tunnelPort = *tunnelPort;
    if (parts[2] == QLatin1String("IN")) {
        out.facet = TunnelFacet::IN;
    } else if (parts[2] == QLatin1String("OUT")) {
        out.facet = TunnelFacet::OUT;
    } else {
        qDebug() << "Invalid facet information";
        return false;
    }
    auto const forwardingPort = to_u16(parts[3], 10);
    if (!forwardingPort) {
        qDebug() << "Invalid forwarding port information provided!";
        return false;
    }
    out.forwardingPort = *forwardingPort;
    out.innerLocation = parts.mid(4).join(SEPARATOR);
    return !out.innerLocation.isEmpty();
}

namespace hid {

QStringList split_and_validate_detector_location_string(QString const& location)
{
    auto const parts = split_location(location);
    if (parts.size() != 4) {
        qDebug() << "HID detector location information is Invalid";
        return {};
    }
    if (parts[0] != QLatin1String("HID")) {
        qDebug() << "This is not a valid HID detector!";
        return {};
    }
    static QString const ID_PATTERN = QStringLiteral("^0x[0-9A-F]{4}$");
    if (!matches(ID_PATTERN, parts[1])) {
        qDebug() << "VID is not valid for this detector";
        return {};
    }
    if (!matches(ID_PATTERN, parts[2])) {
        qDebug() << "PID is not valid for this detector";
        return {};
    }
    if (!matches(QStringLiteral("^USB_[0-9A-F]{4}_[0-9A-F]{4}_[0-9A-F]{8}$"), parts[3])) {
        qDebug() << "Platform-specific device path is not valid!";
        return {};
    }
    return parts;
}

} // namespace hid

namespace msd {

QStringList split_and_validate_detector_location_string(QString const& location)
{
    auto const parts = split_location(location);
    if (parts.size() != 3) {
        qDebug() << "Detector information not valid";
        return {};
    }
    if (parts[0] != QLatin1String("CVX")) {
        qDebug() << "This is not a valid CVX detector!";
        return {};
    }
    if (!matches(QStringLiteral("^/[^:]*$"), parts[1])) {
        qDebug() << "Path to CVX file is not valid:" << parts[1];
        return {};
    }
    if (!parts[2].endsWith(QLatin1String(".CVX"), Qt::CaseSensitive)) {
        qDebug() << "File is not a '.CVX' file:" << parts[2];
        return {};
    }
    return parts;
}

} // namespace msd

} // namespace fwup
