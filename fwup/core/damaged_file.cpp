/*
 * Puts a time-stamped copy beside a damaged file and leaves the original in place.
 */
#include "fwup/core/damaged_file.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>

namespace fwup {

QString keep_damaged_file(QString const& path, QString const& what)
{
    QString const copy = path + QStringLiteral(".damaged-") +
                         QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss.zzz"));
    // QFile::copy does not overwrite, so a name already taken within the same millisecond counts
    // as a failure and the earlier copy survives.
    if (!QFile::copy(path, copy)) {
        qWarning().noquote() << "The" << what << path << "is damaged and cannot be kept aside; it is rebuilt";
        return {};
    }
    qWarning().noquote() << "The" << what << path << "is damaged; it is kept as" << copy
                         << "and rebuilt from what can be read";
    return copy;
}

} // namespace fwup
