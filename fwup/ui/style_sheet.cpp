#include "fwup/ui/style_sheet.h"

#include <QFile>
#include <QFontDatabase>
#include <QWidget>

namespace fwup {

namespace {
constexpr auto STYLE_SHEET_PATH = ":/style_sheet.qss";
constexpr auto BACKGROUND_PLACEHOLDER = "${background-image}";
constexpr auto BACKGROUND_IMAGE_PATH = ":/CVL-Updater-BG-50pct.png";
constexpr char const* FONT_PATHS[] = {":/PT_Sans-Web-Regular.ttf",
                                      ":/PT_Sans-Web-Italic.ttf",
                                      ":/PT_Sans-Web-Bold.ttf",
                                      ":/PT_Sans-Web-BoldItalic.ttf",
                                      ":/PTM55FT.ttf",
                                      ":/NotoSansArabicUI-Regular.ttf",
                                      ":/NotoSansArabicUI-Bold.ttf"};

struct LanguageStyle {
    QLocale::Language language;
    char const* families;
    char const* rules;
};

// Chinese, Japanese and Korean share many characters but not their shapes, and the fallback for what PT
// Sans lacks follows the system's language, not the window's: these are written in their own font
// throughout, its Latin letters included. Arabic comes first in a font of its own, whose heights then set
// the lines and the buttons, so that no stroke below the line is cut off; its Latin letters stay in PT Sans.
// Its marks below the letters reach further down than the font's lines leave room for: the texts of the
// pages get that room below them (and no indent, which a label takes once it has a frame).
constexpr LanguageStyle LANGUAGE_STYLES[] = {
    {QLocale::Arabic, R"("Noto Sans Arabic UI", "PT Sans")", R"(
QStackedWidget QLabel {
    padding-bottom: 6px;
    qproperty-indent: 0;
}
)"},
    {QLocale::Chinese, R"("Noto Sans CJK SC")", ""},
    {QLocale::Japanese, R"("Noto Sans CJK JP")", ""},
    {QLocale::Korean, R"("Noto Sans CJK KR")", ""},
};

// The main style sheet gives the combo box's text, its drop-down and the menu's flags their room on the
// left; the style mirrors their places for right to left, but not the room.
constexpr auto RIGHT_TO_LEFT_ROOM = R"(
QComboBox {
    padding-left: 0;
    padding-right: 8px;
}

QComboBox::drop-down {
    margin-left: 0;
    margin-right: 1em;
    padding-right: 0;
    padding-left: 2em;
}

QMenu::icon {
    margin-left: 0;
    margin-right: 8px;
}
)";

LanguageStyle const* language_style(QLocale const& locale)
{
    for (auto const& style : LANGUAGE_STYLES)
        if (locale.language() == style.language)
            return &style;
    return nullptr;
}

// The fonts of the locale's script, for the window and its dialogs alike.
QString script_font_rule(QLocale const& locale)
{
    auto const* style = language_style(locale);
    return style ? QStringLiteral("\n* {\n    font-family: %1;\n}\n").arg(QLatin1String(style->families))
                 : QString();
}

QString language_rules(QLocale const& locale)
{
    QString rules = script_font_rule(locale);
    if (auto const* style = language_style(locale))
        rules += QLatin1String(style->rules);
    if (locale.textDirection() == Qt::RightToLeft)
        rules += QLatin1String(RIGHT_TO_LEFT_ROOM);
    return rules;
}
} // namespace

QString main_window_style_sheet()
{
    QFile file(QString::fromLatin1(STYLE_SHEET_PATH));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll())
        .replace(QLatin1String(BACKGROUND_PLACEHOLDER), QLatin1String(BACKGROUND_IMAGE_PATH));
}

QString window_style_sheet(QLocale const& locale)
{
    return main_window_style_sheet() + language_rules(locale);
}

void add_dialog_language_rules(QWidget& dialog)
{
    // A widget made under one sheet and not yet polished keeps that sheet's font when another sheet follows
    // before it is polished: the form's widgets are polished first.
    dialog.ensurePolished();
    dialog.setStyleSheet(dialog.styleSheet() + script_font_rule(QLocale()));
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
