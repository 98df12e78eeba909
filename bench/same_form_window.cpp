// The yardstick of the start-up benchmark that isolates the utility's own cost: a bare Qt Widgets program
// that builds the utility's window form, with the fonts and the style sheet the window sets up through the
// same functions, and shows it. What the utility takes beyond it is start-up work of its own.
#include "fwup/app/first_expose_report.h"
#include "fwup/ui/style_sheet.h"
#include "ui_main_window.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    fwup::register_application_fonts();
    // The form's frame takes the window's style sheet as it is made, before the pages inside it.
    Ui::MainWindow form;
    form.setupUi(&window);
    fwup::report_first_expose_when_asked(window);
    window.show();
    return QApplication::exec();
}
