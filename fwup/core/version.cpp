#include "fwup/core/version.h"

namespace fwup {

QString to_string(Version const& version)
{
    return QStringLiteral("%1.%2.%3").arg(version.major).arg(version.minor).arg(version.patch);
}

} // namespace fwup
