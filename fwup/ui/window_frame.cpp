/*
 * Builds a frame styled with the sheet for Qt's default locale.
 */
#include "fwup/ui/window_frame.h"

#include "fwup/ui/style_sheet.h"

namespace fwup {

WindowFrame::WindowFrame(QWidget* parent)
    : QFrame(parent)
{
    setStyleSheet(window_style_sheet(QLocale()));
}

} // namespace fwup
