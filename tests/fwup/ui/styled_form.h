#pragma once

#include "fwup/ui/style_sheet.h"
#include "ui_main_window.h"

#include <QWidget>

#include <array>

// The fonts the window registers, in its order, and the family each holds.
struct ApplicationFont {
    char const* path;
    char const* family;
};
extern std::array<ApplicationFont, 7> const APPLICATION_FONTS;

// The window's form built on a bare widget, with the fonts the window registers; its frame styles itself.
struct StyledForm {
    StyledForm();

    QWidget window;
    Ui::MainWindow form;
};
