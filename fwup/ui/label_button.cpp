#include "fwup/ui/label_button.h"

#include "fwup/ui/accessible_controls.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace fwup {

bool presses(QKeyEvent const& key)
{
    switch (key.key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        return key.modifiers() == Qt::NoModifier || key.modifiers() == Qt::KeypadModifier;
    default:
        return false;
    }
}

LabelButton::LabelButton(QWidget* parent)
    : QLabel(parent)
{
    install_accessible_controls();
    setFocusPolicy(Qt::StrongFocus);
}

void LabelButton::press()
{
    emit pressed();
}

void LabelButton::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    press();
}

void LabelButton::keyPressEvent(QKeyEvent* event)
{
    if (!presses(*event)) {
        QLabel::keyPressEvent(event);
        return;
    }
    event->accept();
    if (!event->isAutoRepeat())
        press();
}

} // namespace fwup
