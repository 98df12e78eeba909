/*
 * Gives Qt's accessibility layer its interfaces for two kinds of label that act as controls. A
 * factory, installed once, recognises the widget by class name and wraps it in an interface with a
 * press action. The shared base passes that action to the subclass's press(), which calls the
 * widget's own method, the same one its key handler calls, so both routes have the same effect.
 */
#include "fwup/ui/accessible_controls.h"

#include "fwup/ui/label_button.h"
#include "fwup/ui/link_label.h"

#include <QAccessibleWidget>
#include <QTextDocumentFragment>

namespace fwup {

namespace {

// A label's text as it reads, without its markup.
QString plain_text(QLabel const& label)
{
    auto const text = label.text();
    // An AutoText label counts as rich only if its text looks like markup, so a plain text such as
    // "a < b" is returned untouched.
    bool const rich = label.textFormat() == Qt::RichText ||
                      (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    return rich ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

// A control that assistive technology presses through the label's own press.
class PressableLabel : public QAccessibleWidget {
public:
    PressableLabel(QLabel* label, QAccessible::Role role)
        : QAccessibleWidget(label, role)
    {
    }

    QStringList actionNames() const override
    {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(QString const& action) override
    {
        // Other actions go to the base class, which handles the inherited names that actionNames()
        // lists after the press.
        if (action == pressAction())
            press();
        else
            QAccessibleWidget::doAction(action);
    }

protected:
    virtual void press() = 0;
    QLabel const& label() const { return static_cast<QLabel const&>(*widget()); }
};

class AccessibleLabelButton : public PressableLabel {
public:
    explicit AccessibleLabelButton(LabelButton* button)
        : PressableLabel(button, QAccessible::Button)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return plain_text(label());
        return PressableLabel::text(kind);
    }

private:
    void press() override { static_cast<LabelButton*>(widget())->press(); }
};

class AccessibleLinkLabel : public PressableLabel {
public:
    explicit AccessibleLinkLabel(LinkLabel* link)
        : PressableLabel(link, QAccessible::Link)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        auto const& link = static_cast<LinkLabel const&>(label());
        switch (kind) {
        case QAccessible::Name:
            return link.linkText();
        case QAccessible::Description:
            return plain_text(link);
        case QAccessible::Value:
            return link.linkTarget();
        default:
            return PressableLabel::text(kind);
        }
    }

private:
    void press() override { static_cast<LinkLabel*>(widget())->activateLink(); }
};

// Qt asks with the object's class name and then with those of its base classes, so a match means
// the object is of that class or derived from it and the cast holds. The null result lets Qt go on
// to other names and factories.
QAccessibleInterface* accessible_control(QString const& className, QObject* object)
{
    if (className == QLatin1String(LabelButton::staticMetaObject.className()))
        return new AccessibleLabelButton(static_cast<LabelButton*>(object));
    if (className == QLatin1String(LinkLabel::staticMetaObject.className()))
        return new AccessibleLinkLabel(static_cast<LinkLabel*>(object));
    return nullptr;
}

} // namespace

void install_accessible_controls()
{
    // A local static is initialised on the first call only, so the many labels that call this
    // register one factory between them.
    static bool const installed = [] {
        QAccessible::installFactory(accessible_control);
        return true;
    }();
    (void)installed;
}

} // namespace fwup
