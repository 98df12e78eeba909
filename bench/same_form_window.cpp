// The yardstick of the start-up benchmark that isolates the utility's own cost: a bare Qt Widgets program
// that builds the utility's window form, with the fonts and the style sheet the window sets up through the
// same functions, and shows it. What the utility takes beyond it is start-up work of its own.
#include "fwup/app/first_expose_report.h"
#include "fwup/ui/style_sheet.h"
#include "ui_main_window.h"

#include <QApplication>
#include <QLocale>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    // In the window's order: the sheet is there before the pages are built.
    fwup::register_application_fonts();
    window.setStyleSheet(fwup::main_window_style_sheet() + fwup::language_font_rule(QLocale()));
    Ui::MainWindow form;
    form.setupUi(&window);
    fwup::report_first_expose_when_asked(window);
    window.show();
    return QApplication::exec();
}
