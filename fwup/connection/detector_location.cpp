/*
 * Turns location strings, whose parts are separated by "::" and whose first part names the kind,
 * into typed connection details. Each overload of try_split_detector_location_string handles one
 * kind and fills its struct; a false result can leave some fields already written, so the struct
 * counts only after true. The hid and msd validators at the end are stricter: they check each part
 * against a pattern and return the parts themselves, or an empty list on failure.
 */
#include "fwup/connection/detector_location.h"

#include <QDebug>
#include <QRegularExpression>

#include <optional>
#include <vector>

namespace fwup {

namespace {

QString const SEPARATOR = QStringLiteral("::");

// Empty parts are kept, so positions stay fixed and parts[0] exists even for an empty location.
QStringList split_location(QString const& location)
{
    return location.split(SEPARATOR, Qt::KeepEmptyParts);
}

// Hexadecimal parts may carry a "0x" prefix in either case; decimal parts may not. A part that is no
// number or does not fit 16 bits logs the failure message.
std::optional<std::uint16_t> to_u16(QString const& text, int base, char const* failureMessage)
{
    bool ok = false;
    // The conversion itself checks the range: in base 10, "65535" is accepted and "65536" fails.
    auto const value = text.toUShort(&ok, base);
    if (!ok) {
        qDebug() << failureMessage;
        return std::nullopt;
    }
    return value;
}

// The parts of an HID or SRL location after storing its vendor and product ids; empty when the location
// is of another kind or invalid.
QStringList split_usb_location(QString const& location, QLatin1String kind, qsizetype partCount,
                               char const* invalidMessage, std::uint16_t& vendorId, std::uint16_t& productId)
{
    auto const parts = split_location(location);
    // The kind is tested before the count, so a location of another kind is turned away without a
    // message and only a malformed one of this kind is logged.
    if (parts[0] != kind)
        return {};
    if (parts.size() != partCount) {
        qDebug() << invalidMessage;
        return {};
    }
    auto const vendor = to_u16(parts[1], 16, "Cannot convert VID string to quint16.");
    if (!vendor)
        return {};
    // Stored before the product id is read, so a bad product id still leaves the new vendor id
    // with the caller.
    vendorId = *vendor;
    auto const product = to_u16(parts[2], 16, "Cannot convert PID string to quint16.");
    if (!product)
        return {};
    productId = *product;
    return parts;
}

// A match anywhere in the text counts, so a pattern must bring its own ^ and $.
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

bool is_dotted_quad_ipv4_address(QString const& text)
{
    static QString const IPV4_PATTERN = QStringLiteral(
        "^(([01]?[0-9]?[0-9]|2[0-4][0-9]|25[0-5])\\.){3}([01]?[0-9]?[0-9]|2[0-4][0-9]|25[0-5])$");
    return matches(IPV4_PATTERN, text);
}

bool try_split_detector_location_string(QString const& location, HidLocationInfo& out)
{
    // "HID::0x1234::0x5678::abc" gives the ids 0x1234 and 0x5678 and the path "abc". A path that
    // itself contains "::" makes more than four parts and is refused.
    auto const parts =
        split_usb_location(location, QLatin1String("HID"), 4, "HID detector location information is Invalid",
                           out.vendorId, out.productId);
    if (parts.isEmpty())
        return false;
    out.path = parts[3];
    return true;
}

bool try_split_detector_location_string(QString const& location, SerialLocationInfo& out)
{
    // The port name and system location are taken as they stand and may be empty; only the two ids
    // are converted.
    auto const parts =
        split_usb_location(location, QLatin1String("SRL"), 5,
                           "Serial detector location information is Invalid", out.vendorId, out.productId);
    if (parts.isEmpty())
        return false;
    out.portName = parts[3];
    out.systemLocation = parts[4];
    return true;
}

bool try_split_detector_location_string(QString const& location, TcpLocationInfo& out)
{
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
    // Refuses host names too, and must come before decimal_ipv4_address, which does no checking of
    // its own.
    if (!is_dotted_quad_ipv4_address(address)) {
        qDebug() << "Bad address supplied" << address;
        return false;
    }
    auto const port = to_u16(parts[2], 10, "Cannot convert Port string to quint16");
    if (!port)
        return false;
    // Written only after every check has passed, so a refused TCP location leaves the struct
    // untouched.
    out.port = *port;
    out.address = decimal_ipv4_address(address);
    return true;
}

bool try_split_detector_location_string(QString const& location, VorlatCommanderLocationInfo& out)
{
    auto const parts = split_location(location);
    // The count is tested before the kind here, so a four-part location of another kind, such as
    // HID, is refused without a message.
    if (parts.size() != 4) {
        qDebug() << "VK_M2M detector location information is Invalid";
        return false;
    }
    if (parts[0] != QLatin1String("VK_M2M"))
        return false;
    auto const uuid = QUuid::fromString(parts[1]);
    // Malformed text yields the null UUID, so a UUID written as all zeros is refused along with
    // it.
    if (uuid.isNull()) {
        qDebug() << "Invalid device UUID string.";
        return false;
    }
    out.deviceUuid = uuid;
    // Kept as text, so a host name fits here, where the TCP form wants a dotted quad.
    out.host = parts[2];
    auto const port = to_u16(parts[3], 10, "Cannot convert port number string to quint16.");
    if (!port)
        return false;
    out.port = *port;
    return true;
}

bool try_split_detector_location_string(QString const& location, TunnelInfo& out)
{
    auto const parts = split_location(location);
    if (parts[0] != QLatin1String("TNLV3"))
        return false;
    // Four parts are enough to read up to parts[3]; a missing inner location is caught by the
    // final test.
    if (parts.size() <= 3) {
        qDebug() << "Tunnel location information is Invalid";
        return false;
    }
    auto const tunnelPort = to_u16(parts[1], 10, "Invalid tunnel port information provided!");
    if (!tunnelPort)
        return false;
    out.tunnelPort = *tunnelPort;
    // The facet is compared with case, so "in" is refused.
    if (parts[2] == QLatin1String("IN")) {
        out.facet = TunnelFacet::IN;
    } else if (parts[2] == QLatin1String("OUT")) {
        out.facet = TunnelFacet::OUT;
    } else {
        qDebug() << "Invalid facet information";
        return false;
    }
    auto const forwardingPort = to_u16(parts[3], 10, "Invalid forwarding port information provided!");
    if (!forwardingPort)
        return false;
    out.forwardingPort = *forwardingPort;
    out.innerLocation = parts.mid(4).join(SEPARATOR);
    // A tunnel without an inner location, such as "TNLV3::5000::IN::6000", fails without a
    // message.
    return !out.innerLocation.isEmpty();
}

namespace {

// One rule of a strict validator: the part must match; a failure logs the message, and the part when asked.
struct PartRule {
    // Must be below the form's partCount, the only bound checked before the part is read.
    qsizetype index;
    QRegularExpression pattern;
    char const* message;
    bool showsPart;
};

struct StrictLocationForm {
    qsizetype partCount;
    char const* countMessage;
    QLatin1String kind;
    char const* kindMessage;
    std::vector<PartRule> rules;
};

// Checks the count, then the kind, then the rules in their order, and stops at the first failure,
// so one message at most is logged. A valid result is never empty, as it holds at least the kind.
QStringList split_and_validate(QString const& location, StrictLocationForm const& form)
{
    auto const parts = split_location(location);
    if (parts.size() != form.partCount) {
        qDebug() << form.countMessage;
        return {};
    }
    if (parts[0] != form.kind) {
        qDebug() << form.kindMessage;
        return {};
    }
    for (auto const& rule : form.rules) {
        auto const& part = parts[rule.index];
        if (rule.pattern.match(part).hasMatch())
            continue;
        if (rule.showsPart)
            qDebug() << rule.message << part;
        else
            qDebug() << rule.message;
        return {};
    }
    return parts;
}

} // namespace

namespace hid {

QStringList split_and_validate_detector_location_string(QString const& location)
{
    static auto const ignoreCase = QRegularExpression::CaseInsensitiveOption;
    // Built on the first call and kept, so the patterns are not set up again for each location.
    // Unlike the HID overload above, this form demands "0x" and exactly four digits: "1234" passes
    // there and fails here. Case is ignored in the patterns but not in the kind.
    static StrictLocationForm const form{
        4,
        "HID detector location information is Invalid",
        QLatin1String("HID"),
        "This is not a valid HID detector!",
        {
            {1, QRegularExpression("^0x[0-9A-F]{4}$", ignoreCase), "VID is not valid for this detector",
             false},
            {2, QRegularExpression("^0x[0-9A-F]{4}$", ignoreCase), "PID is not valid for this detector",
             false},
            {3, QRegularExpression("^USB_[0-9A-F]{4}_[0-9A-F]{4}_[0-9A-F]{8}$", ignoreCase),
             "Platform-specific device path is not valid!", false},
        },
    };
    return split_and_validate(location, form);
}

} // namespace hid

namespace msd {

QStringList split_and_validate_detector_location_string(QString const& location)
{
    // The patterns respect case, so "a.cvx" is refused. "CVX::/media/disk::a.CVX" passes: the
    // second rule looks only at how the last part ends.
    static StrictLocationForm const form{
        3,
        "Detector information not valid",
        QLatin1String("CVX"),
        "This is not a valid CVX detector!",
        {
            // An absolute folder without colons.
            {1, QRegularExpression("^/[^:]*$"), "Path to CVX file is not valid:", true},
            {2, QRegularExpression("\\.CVX$"), "File is not a '.CVX' file:", true},
        },
    };
    return split_and_validate(location, form);
}

} // namespace msd

} // namespace fwup
