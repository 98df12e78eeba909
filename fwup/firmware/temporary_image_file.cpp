#include "fwup/firmware/temporary_image_file.h"

#include <QDir>

namespace fwup {

QString temporary_image_file_template(char const* suffix)
{
    return QStringLiteral("%1%2%3").arg(QDir::tempPath(), QStringLiteral("/XXXXXX"), QLatin1String(suffix));
}

void create_empty(QTemporaryFile& file)
{
    // A file that cannot be created makes the extraction fail when it opens the name.
    if (file.open())
        file.close();
}

std::unique_ptr<QTemporaryFile> make_temporary_image_file(char const* suffix)
{
    auto file = std::make_unique<QTemporaryFile>(temporary_image_file_template(suffix));
    create_empty(*file);
    return file;
}

} // namespace fwup
