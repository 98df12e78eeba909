/*
 * Pins down the prompt dialog's fixed size, its texts, how OK closes it, its focus ring and how it
 * shortens a list to the room it has. The tests reach the label and the button by object name and
 * read the results back from those widgets. The list tests share a fixture that measures the shown
 * text with the label's own font.
 */
#include "focus_ring.h"
#include "fwup/ui/style_sheet.h"
#include "fwup/ui/user_prompt_dialog.h"
#include "marking_translator.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(UserPromptDialog, IsFixedAt250By180AndTitledActionRequiredInEveryLanguage)
{
    // Installed just while the dialog is constructed, so the marked texts below must have been
    // translated by the constructor. It is removed again before it can affect later tests.
    MarkingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    fwup::UserPromptDialog dialog;
    QCoreApplication::removeTranslator(&translator);

    EXPECT_EQ(dialog.objectName(), "UserPromptDialog");
    // The title comes out unmarked although the translator was in place, while the label and
    // button texts are marked.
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
    // exec blocks in an event loop of its own, so the click is queued beforehand and runs once
    // that loop turns. OK ends the dialog with Rejected, not Accepted.
    QTimer::singleShot(0, ok, &QPushButton::click);
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
}

// The OK button, which has the focus, shows it as the window's controls do: a clear ring at its edge and no
// second frame inside it.
TEST(UserPromptDialog, ItsFocusedButtonShowsOneRing)
{
    fwup::register_application_fonts();
    fwup::UserPromptDialog dialog;
    dialog.show();
    // A widget has the focus only while its window is active, so the check below needs this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto* ok = dialog.findChild<QPushButton*>("userPromptDialogOkBtn");
    ASSERT_TRUE(ok->hasFocus());
    QImage const focused = ok->grab().toImage();
    ok->clearFocus();
    QImage const unfocused = ok->grab().toImage();
    EXPECT_TRUE(cvu::test::shows_focus(focused, unfocused));
    EXPECT_EQ(cvu::test::marks_inside_the_ring(focused, unfocused), 0);
}

// The refused files of a drop, each on its own line; what the dialog cannot hold is in its tooltip.
class PromptList : public ::testing::Test {
protected:
    PromptList()
    {
        // The dialog member already exists here, but the fonts are in place before a test sets or
        // measures a text.
        fwup::register_application_fonts();
        label = dialog.findChild<QLabel*>("userPromptLabel");
    }

    QStringList shownLines() const { return label->text().split('\n'); }
    // Wrapped height alone is not enough: a line too wide for the label could wrap and still fit
    // in height. Each line is therefore measured unwrapped as well.
    bool fits() const
    {
        auto const lines = shownLines();
        return label->heightForWidth(label->contentsRect().width()) <= label->contentsRect().height() &&
               std::all_of(lines.cbegin(), lines.cend(), [this](QString const& line) {
                   return label->fontMetrics().horizontalAdvance(line) <= label->contentsRect().width();
               });
    }

    fwup::UserPromptDialog dialog;
    QLabel* label = nullptr;
};

TEST_F(PromptList, ListsEachEntryOnALineOfItsOwnShortenedAtItsEnd)
{
    QString const longName = "dropme-not-firmware-module (copy) with a name longer than the dialog.cvb";
    dialog.setPromptList("Not a firmware file:\n%1", {"notes.txt", longName, "folder"});
    dialog.show();
    auto const lines = shownLines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "Not a firmware file:");
    EXPECT_EQ(lines[1], "notes.txt");
    EXPECT_TRUE(lines[2].startsWith("dropme-not-firmware")) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].endsWith(QChar(0x2026))) << lines[2].toStdString();
    EXPECT_EQ(lines[3], "folder");
    EXPECT_TRUE(fits());
    EXPECT_EQ(label->toolTip(), QStringList({"notes.txt", longName, "folder"}).join('\n'));
    EXPECT_EQ(dialog.size(), QSize(250, 180));
}

TEST_F(PromptList, WhatDoesNotFitEndsInAnEllipsisAndTheTooltipHoldsAll)
{
    QStringList names;
    for (int index = 0; index < 30; ++index)
        names << QStringLiteral("file %1.bin").arg(index);
    dialog.setPromptList("Not a firmware file:\n%1", names);
    dialog.show();
    auto const lines = shownLines();
    ASSERT_GE(lines.size(), 3);
    // The heading and 30 names would make 31 lines, so fewer means that entries were left out. The
    // least expected is three: heading, first name and ellipsis.
    EXPECT_LT(lines.size(), 31);
    EXPECT_EQ(lines[1], "file 0.bin");
    EXPECT_EQ(lines.back(), QString(QChar(0x2026)));
    EXPECT_TRUE(fits());
    EXPECT_EQ(label->toolTip(), names.join('\n'));

    // A list that fits has no tooltip, and a name is no markup.
    dialog.setPromptList("Not a firmware file:\n%1", {"<b>bold</b>.cvb"});
    // The same dialog held the long list before, so this also shows that a new list clears the old
    // tooltip.
    EXPECT_EQ(label->toolTip(), "");
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(shownLines(), (QStringList{"Not a firmware file:", "<b>bold</b>.cvb"}));
}

} // namespace
