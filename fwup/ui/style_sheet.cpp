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

struct LanguageFont {
    QLocale::Language language;
    char const* family;
};

// Chinese, Japanese and Korean share many characters but not their shapes, and the fallback for what PT
// Sans lacks follows the system's language, not the window's: these are written in their own font
// throughout, its Latin letters included. Arabic takes the fallback.
constexpr LanguageFont LANGUAGE_FONTS[] = {
    {QLocale::Chinese, "Noto Sans CJK SC"},
    {QLocale::Japanese, "Noto Sans CJK JP"},
    {QLocale::Korean, "Noto Sans CJK KR"},
};
} // namespace

QString main_window_style_sheet()
{
    QFile file(QString::fromLatin1(STYLE_SHEET_PATH));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll())
        .replace(QLatin1String(BACKGROUND_PLACEHOLDER), QLatin1String(BACKGROUND_IMAGE_PATH));
}

QString language_font_rule(QLocale const& locale)
{
    for (auto const& font : LANGUAGE_FONTS)
        if (locale.language() == font.language)
            return QStringLiteral("\n* {\n    font-family: \"%1\";\n}\n").arg(QLatin1String(font.family));
    return {};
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
