#pragma once

#include <QLabel>
#include <QList>
#include <QRectF>

namespace fwup {

// A paragraph of rich text with a link in it, the link a control of its own: the keyboard reaches it, a ring
// around the link alone shows its focus, and a key that presses a button activates it as a click on it does
// (`linkActivated`). Assistive technology meets a link named by its text, the paragraph its description.
class LinkLabel : public QLabel {
    Q_OBJECT

public:
    explicit LinkLabel(QWidget* parent = nullptr);

    // The first link's text and target; empty when the paragraph has none.
    QString linkText() const;
    QString linkTarget() const;

    void activateLink();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Where the link is drawn, in the label's coordinates: one rectangle per line it takes.
    QList<QRectF> linkArea() const;
};

} // namespace fwup
