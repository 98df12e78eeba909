// The yardstick of the start-up benchmark: a Qt Widgets program that shows an empty window of the utility's
// size and reports its first expose as the utility does; with "--text", a line of text in it, so that the
// price of the first text laid out, which an empty window never pays, shows apart.
#include "fwup/app/first_expose_report.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.setFixedSize(960, 600);
    if (QCoreApplication::arguments().contains(QLatin1String("--text")))
        new QLabel(QStringLiteral("Corvane Update Utility"), &window);
    fwup::report_first_expose_when_asked(window);
    window.show();
    return QApplication::exec();
}
