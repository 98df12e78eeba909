#include "styled_form.h"

#include "fwup/ui/style_sheet.h"

#include <QFontDatabase>

std::array<ApplicationFont, 5> const APPLICATION_FONTS = {{
    {":/PT_Sans-Web-Regular.ttf", "PT Sans"},
    {":/PT_Sans-Web-Italic.ttf", "PT Sans"},
    {":/PT_Sans-Web-Bold.ttf", "PT Sans"},
    {":/PT_Sans-Web-BoldItalic.ttf", "PT Sans"},
    {":/PTM55FT.ttf", "PT Mono"},
}};

void register_application_fonts()
{
    // Once per run, as the window does; registering a font again would only add a copy.
    static bool const registered = [] {
        for (auto const& font : APPLICATION_FONTS)
            QFontDatabase::addApplicationFont(QString::fromLatin1(font.path));
        return true;
    }();
    (void)registered;
}

StyledForm::StyledForm()
{
    register_application_fonts();
    form.setupUi(&window);
    form.root->setStyleSheet(fwup::main_window_style_sheet());
}
