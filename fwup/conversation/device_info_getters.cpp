/*
 * Converts the replies of the one-shot getters into the values they report, logging each on the
 * way. The conversions keep no state; only the user verification code can be refused, while the
 * others give a value for every reply.
 */
#include "fwup/conversation/device_info_getters.h"

#include <QByteArray>
#include <QDebug>

namespace fwup {

ProductTypeGetter::~ProductTypeGetter() = default;

std::optional<cvsw::vorlat::ProductTypeId>
ProductTypeGetter::valueOf(cvsw::vorlat::control::ProductTypeCommand const& reply) {
    qDebug() << "Received product type" << cvsw::vorlat::to_cstr(reply.productType);
    return reply.productType;
}

std::optional<Version>
SoftwareVersionGetter::valueOf(cvsw::vorlat::control::SoftwareVersionCommand const& reply) {
    Version const version{reply.major, reply.minor, reply.patch};
    qDebug() << "Received SW Version" << to_string(version);
    return version;
}

std::optional<unsigned char>
HardwareRevisionGetter::valueOf(cvsw::vorlat::control::HardwareVersionCommand const& reply) {
    qDebug() << "Received device hardware revision" << static_cast<unsigned>(reply.hardwareVersion);
    return reply.hardwareVersion;
}

std::optional<UserVerificationCode>
UserVerificationCodeGetter::valueOf(cvsw::vorlat::control::UserVerificationCodeCommand const& reply) {
    // The raw number is logged before the range check, so a refused code still shows up in the
    // log, padded to five digits: 42 appears as 00042.
    std::uint32_t const code = reply.userVerificationCode;
    qDebug() << "Received device UVC" << QString("%1").arg(code, 5, 10, QChar('0'));
    // Keeps out-of-range numbers away from the ranged type: 99999 passes, 100000 gives an empty
    // result.
    if (code > UserVerificationCode::MAX)
        return std::nullopt;
    return UserVerificationCode(code);
}

QString serial_number_text(cvsw::vorlat::control::SerialNumberCommand const& reply) {
    auto const* bytes = reinterpret_cast<char const*>(reply.serialNumber.data());
    // Each byte gives two digits, leading zero included, so 0x0A becomes "0a" and the text length
    // is fixed.
    return QString::fromLatin1(QByteArray(bytes, static_cast<qsizetype>(reply.serialNumber.size())).toHex());
}

std::optional<QString> SerialNumberGetter::valueOf(cvsw::vorlat::control::SerialNumberCommand const& reply) {
    QString const serialNumber = serial_number_text(reply);
    qDebug() << "Received device serial number" << serialNumber;
    return serialNumber;
}

} // namespace fwup
