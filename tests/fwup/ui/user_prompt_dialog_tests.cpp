#include "fwup/ui/user_prompt_dialog.h"
#include "marking_translator.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(UserPromptDialog, IsFixedAt250By180AndTitledActionRequiredInEveryLanguage)
{
    MarkingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    fwup::UserPromptDialog dialog;
    QCoreApplication::removeTranslator(&translator);

    EXPECT_EQ(dialog.objectName(), "UserPromptDialog");
    EXPECT_EQ(dialog.windowTitle(), "Action Required");
    EXPECT_EQ(dialog.size(), QSize(250, 180));
    EXPECT_EQ(dialog.minimumSize(), QSize(250, 180));
    EXPECT_EQ(dialog.maximumSize(), QSize(250, 180));
    EXPECT_EQ(dialog.findChild<QLabel*>("userPromptLabel")->text(),
              MarkingTranslator::marked("UserPromptDialog", "%1"));
    EXPECT_EQ(dialog.findChild<QPushButton*>("userPromptDialogOkBtn")->text(),
              MarkingTranslator::marked("UserPromptDialog", "OK"));
}

TEST(UserPromptDialog, ShowsItsPromptUntilOkClosesIt)
{
    fwup::UserPromptDialog dialog;
    auto* prompt = dialog.findChild<QLabel*>("userPromptLabel");
    EXPECT_EQ(prompt->text(), "%1");
    dialog.setPromptText("Reconnect the detector");
    EXPECT_EQ(prompt->text(), "Reconnect the detector");

    auto* ok = dialog.findChild<QPushButton*>("userPromptDialogOkBtn");
    EXPECT_EQ(ok->property("cvswBgColour").toString(), "midGrey");
    EXPECT_EQ(ok->cursor().shape(), Qt::PointingHandCursor);
    QTimer::singleShot(0, ok, &QPushButton::click);
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
}

} // namespace
