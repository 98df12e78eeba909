/*
 * Sets up the main window's form on a plain widget and holds the font table the tests check.
 */
#include "styled_form.h"

#include "fwup/ui/style_sheet.h"

#include <QFontDatabase>

std::array<ApplicationFont, 7> const APPLICATION_FONTS = {{
    {":/PT_Sans-Web-Regular.ttf", "PT Sans"},
    {":/PT_Sans-Web-Italic.ttf", "PT Sans"},
    {":/PT_Sans-Web-Bold.ttf", "PT Sans"},
    {":/PT_Sans-Web-BoldItalic.ttf", "PT Sans"},
    {":/PTM55FT.ttf", "PT Mono"},
    {":/NotoSansArabicUI-Regular.ttf", "Noto Sans Arabic UI"},
    {":/NotoSansArabicUI-Bold.ttf", "Noto Sans Arabic UI"},
}};

StyledForm::StyledForm()
{
    // Registered first, so these families can already be resolved when setupUi creates the
    // widgets.
    fwup::register_application_fonts();
    form.setupUi(&window);
}
