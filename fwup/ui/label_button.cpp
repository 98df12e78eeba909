/*
 * Brings a label's mouse, key and assistive presses together in press(), which emits pressed();
 * press_on_key() holds the key rules apart so that other widgets can share them.
 */
#include "fwup/ui/label_button.h"

#include "fwup/ui/accessible_controls.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace fwup {
namespace {

bool presses(QKeyEvent const& key)
{
    switch (key.key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        // The keypad's Enter arrives with KeypadModifier set, so that modifier alone is let
        // through.
        return key.modifiers() == Qt::NoModifier || key.modifiers() == Qt::KeypadModifier;
    default:
        return false;
    }
}

} // namespace

bool press_on_key(QKeyEvent& key, std::function<void()> const& press)
{
    if (!presses(key))
        return false;
    // Repeats are accepted too, so a held key does not pass to the parent.
    key.accept();
    if (!key.isAutoRepeat())
        press();
    return true;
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
    if (!press_on_key(*event, [this] { press(); }))
        QLabel::keyPressEvent(event);
}

} // namespace fwup
