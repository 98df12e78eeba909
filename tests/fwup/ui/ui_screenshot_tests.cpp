#include "fwup/ui/about_dialog.h"
#include "fwup/ui/user_prompt_dialog.h"
#include "styled_form.h"

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

// Renders each page of the styled form and each dialog as a person sees them. When CVU_SCREENSHOT_DIR names a
// folder, the pictures are kept there for a person to look at; the tests check that no text is cut off.

namespace {

void keep_picture(QWidget& widget, QString const& name)
{
    auto const folder = qEnvironmentVariable("CVU_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        widget.grab().save(folder + '/' + name + ".png");
}

// The texts of the visible labels and buttons that need more room than they were given.
QStringList cut_off_texts(QWidget* container)
{
    QStringList cut;
    for (auto* widget : container->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(container) || widget->property("text").toString().isEmpty())
            continue;
        auto* label = qobject_cast<QLabel*>(widget);
        if (label == nullptr && qobject_cast<QPushButton*>(widget) == nullptr)
            continue;
        auto const needed = label != nullptr && label->wordWrap()
                                ? QSize(0, label->heightForWidth(label->width()))
                                : widget->sizeHint();
        if (needed.width() > widget->width() || needed.height() > widget->height())
            cut << QStringLiteral("%1 needs %2x%3, has %4x%5")
                       .arg(widget->objectName())
                       .arg(needed.width())
                       .arg(needed.height())
                       .arg(widget->width())
                       .arg(widget->height());
    }
    return cut;
}

TEST(UiScreenshots, EveryPageOfTheFormShowsItsTextsWhole)
{
    StyledForm styled;
    styled.window.show();
    auto* pages = styled.form.stackedWidget;
    for (int index = 0; index < pages->count(); ++index) {
        pages->setCurrentIndex(index);
        QCoreApplication::processEvents();
        keep_picture(styled.window, QStringLiteral("form_%1_%2")
                                        .arg(index, 2, 10, QChar('0'))
                                        .arg(pages->currentWidget()->objectName()));
        EXPECT_EQ(cut_off_texts(pages->currentWidget()), QStringList()) << index;
    }
}

TEST(UiScreenshots, DialogsShowTheirTextsWhole)
{
    fwup::register_application_fonts();
    QGuiApplication::setApplicationDisplayName("Corvane Update Utility");
    QCoreApplication::setApplicationVersion("3.44.2");

    AboutDialog about;
    about.setWindowTitle("About Corvane Update Utility");
    about.show();
    QCoreApplication::processEvents();
    keep_picture(about, "about_dialog");
    EXPECT_EQ(cut_off_texts(&about), QStringList());

    fwup::UserPromptDialog prompt;
    prompt.setPromptText("Reconnect the detector.");
    prompt.show();
    QCoreApplication::processEvents();
    keep_picture(prompt, "user_prompt_dialog");
    EXPECT_EQ(cut_off_texts(&prompt), QStringList());

    QGuiApplication::setApplicationDisplayName({});
    QCoreApplication::setApplicationVersion({});
}

} // namespace
