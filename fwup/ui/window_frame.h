#pragma once

#include <QFrame>

namespace fwup {

// The frame inside the main window that carries its style sheet. It takes the sheet as it is made, before
// the pages inside it are built, so that each widget is styled once as it is made: a sheet set afterwards
// restyles every widget already there. Dialogs, children of the window and not of the frame, keep their own
// style.
class WindowFrame : public QFrame {
public:
    explicit WindowFrame(QWidget* parent = nullptr);
};

} // namespace fwup
