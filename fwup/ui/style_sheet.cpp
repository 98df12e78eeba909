#include "fwup/ui/style_sheet.h"

#include <QFile>

namespace fwup {

namespace {
constexpr auto STYLE_SHEET_PATH = ":/style_sheet.qss";
constexpr auto BACKGROUND_PLACEHOLDER = "${background-image}";
constexpr auto BACKGROUND_IMAGE_PATH = ":/CVL-Updater-BG-50pct.png";
} // namespace

QString main_window_style_sheet()
{
    QFile file(QString::fromLatin1(STYLE_SHEET_PATH));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll())
        .replace(QLatin1String(BACKGROUND_PLACEHOLDER), QLatin1String(BACKGROUND_IMAGE_PATH));
}

} // namespace fwup
