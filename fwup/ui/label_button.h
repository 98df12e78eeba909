#pragma once

#include <QLabel>

#include <functional>

class QKeyEvent;

namespace fwup {

// Takes a key that presses a focused button (Space, Return, Enter or Select, without modifiers) and calls
// `press` once per press, not on a held key's repeats; false for any other key, left to the widget.
bool press_on_key(QKeyEvent& key, std::function<void()> const& press);

// A label drawn as a button or as an icon that acts as one: a press of any mouse button, a key that presses
// a button while it has the focus, and assistive technology's Press action all press it, once per press, not
// while a key is held. Assistive technology meets it as a button named by its accessible name or its text.
class LabelButton : public QLabel {
    Q_OBJECT

public:
    explicit LabelButton(QWidget* parent = nullptr);

    void press();

signals:
    void pressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace fwup
