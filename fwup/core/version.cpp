/*
 * Converts versions to and from their dotted text. Parsing reports no error: rejected text gives
 * 0.0.0, which a caller cannot tell from a genuine "0.0.0".
 */
#include "fwup/core/version.h"

#include <QDebug>
#include <QRegularExpression>
#include <QStringList>

namespace fwup {

QString to_string(Version const& version)
{
    return QStringLiteral("%1.%2.%3").arg(version.major).arg(version.minor).arg(version.patch);
}

Version version_from_string(QString const& text)
{
    // At most one dash is allowed: "6.2.0-rc1" reads as 6.2.0, but "6.2.0-a-b" splits into three
    // parts and is rejected.
    QStringList const parts = text.split(QLatin1Char('-'));
    if (text.isEmpty() || parts.size() > 2)
        return {};
    static QRegularExpression const threeNumbers(QStringLiteral("^(\\d+)\\.(\\d+)\\.(\\d+)$"));
    auto const match = threeNumbers.match(parts.front());
    if (!match.hasMatch())
        return {};

    std::uint8_t values[3] = {};
    for (int i = 0; i < 3; ++i) {
        // A number too large for an int reads as 0 rather than failing the whole text.
        int const value = match.captured(i + 1).toInt();
        if (value > 255) {
            qDebug() << "Version out of range";
            return {};
        }
        values[i] = static_cast<std::uint8_t>(value);
    }
    return {values[0], values[1], values[2]};
}

} // namespace fwup
