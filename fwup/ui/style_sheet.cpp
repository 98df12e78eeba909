#include "fwup/ui/style_sheet.h"

#include <QFile>
#include <QFontDatabase>

namespace fwup {

namespace {
constexpr auto STYLE_SHEET_PATH = ":/style_sheet.qss";
constexpr auto BACKGROUND_PLACEHOLDER = "${background-image}";
constexpr auto BACKGROUND_IMAGE_PATH = ":/CVL-Updater-BG-50pct.png";
constexpr char const* FONT_PATHS[] = {":/PT_Sans-Web-Regular.ttf", ":/PT_Sans-Web-Italic.ttf",
                                      ":/PT_Sans-Web-Bold.ttf", ":/PT_Sans-Web-BoldItalic.ttf",
                                      ":/PTM55FT.ttf"};
} // namespace

QString main_window_style_sheet()
{
    QFile file(QString::fromLatin1(STYLE_SHEET_PATH));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll())
        .replace(QLatin1String(BACKGROUND_PLACEHOLDER), QLatin1String(BACKGROUND_IMAGE_PATH));
}

void register_application_fonts()
{
    // Registering a font again would only add another copy of it.
    static bool const registered = [] {
        for (auto const* path : FONT_PATHS)
            QFontDatabase::addApplicationFont(QString::fromLatin1(path));
        return true;
    }();
    (void)registered;
}

} // namespace fwup
