/*
 * Checks the About dialog as a user meets it: its texts, the licence pane, the icon, keyboard use,
 * focus marks, accessible names and translation. The fixture sets the application's name and
 * version and then builds a dialog, which tests search by object name. Tests of appearance show
 * the dialog or grab its widgets and compare pixels, while the keyboard test runs it modally and
 * acts from a timer. The translation test builds its own dialog, because the translator has to be
 * installed first.
 */
#include "focus_ring.h"
#include "fwup/ui/about_dialog.h"
#include "fwup/ui/branding.h"
#include "marking_translator.h"
#include "styled_form.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The name and version start-up gives the application, for as long as a test runs.
struct ApplicationIdentity {
    ApplicationIdentity()
    {
        fwup::register_application_fonts();
        QGuiApplication::setApplicationDisplayName("Corvane Update Utility");
        QCoreApplication::setApplicationVersion("3.44.2");
    }
    // Name and version are global to the application, so they are emptied again for the tests that
    // follow. The registered fonts stay.
    ~ApplicationIdentity()
    {
        QGuiApplication::setApplicationDisplayName({});
        QCoreApplication::setApplicationVersion({});
    }
};

class AboutDialogTest : public ::testing::Test {
protected:
    // Searches all descendants and returns null when none has this type and name.
    template <typename T> T* find(QString const& name) { return dialog.findChild<T*>(name); }

    QString licenceText() { return find<QPlainTextEdit>("selectedCreditsTextEdit")->toPlainText(); }

    // Declared before the dialog so that name and version are set when the dialog is constructed,
    // and are cleared only after it is destroyed.
    ApplicationIdentity identity;
    AboutDialog dialog;
};

TEST_F(AboutDialogTest, OpensWithTheQtLicenceSelectedAndTheApplicationsNameAndVersion)
{
    EXPECT_EQ(dialog.objectName(), "AboutDialog");
    EXPECT_EQ(dialog.size(), QSize(780, 481));
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));

    EXPECT_EQ(find<QLabel>("appNameLabel")->text(), "Corvane Update Utility");
    EXPECT_EQ(find<QLabel>("appVersionLabel")->text(), "3.44.2");
    EXPECT_EQ(find<QLabel>("labelCredits")->text(), "Credits");

    auto const licences = find<QWidget>("licenceItemsFrame")->findChildren<QRadioButton*>();
    ASSERT_EQ(licences.size(), 1);
    EXPECT_EQ(licences[0]->text(), "Qt");
    EXPECT_TRUE(licences[0]->isChecked());

    QFile qtLicence(":/LICENSE-qt");
    ASSERT_TRUE(qtLicence.open(QIODevice::ReadOnly));
    EXPECT_EQ(licenceText(), QString::fromLatin1(qtLicence.readAll()));
    // The licence itself comes first, not a description of how a distribution packaged the library.
    EXPECT_TRUE(licenceText().trimmed().startsWith("GNU LESSER GENERAL PUBLIC LICENSE"));
    auto* pane = find<QPlainTextEdit>("selectedCreditsTextEdit");
    EXPECT_TRUE(pane->isReadOnly());
    // The text can be selected and copied with the mouse or the keyboard, but not edited.
    EXPECT_EQ(pane->textInteractionFlags(), Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

TEST_F(AboutDialogTest, ShowsTheSelectedLicenceInRed)
{
    dialog.show();
    auto* qt = find<QWidget>("licenceItemsFrame")->findChild<QRadioButton*>();
    auto const image = qt->grab().toImage();
    bool red = false;
    // One pixel of exactly this colour is enough and ends both loops. Pixels blended at the edges
    // of the letters don't count.
    for (int y = 0; y < image.height() && !red; ++y)
        for (int x = 0; x < image.width() && !red; ++x)
            red = image.pixelColor(x, y) == QColor(225, 37, 27);
    EXPECT_TRUE(red);
}

TEST_F(AboutDialogTest, ShowsALicenceFileInTheEncodingAsked)
{
    QTemporaryDir folder;
    QFile file(folder.filePath("licence.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QString::fromUtf8("Copyright Jérôme Müller").toUtf8());
    // Closing writes out the buffered text, which the dialog then reads through a file of its own.
    file.close();

    dialog.displayUtf8Licence(file.fileName());
    EXPECT_EQ(licenceText(), QString::fromUtf8("Copyright Jérôme Müller"));
    dialog.displayLatin1Licence(file.fileName());
    // The same bytes read as Latin-1 give one character per byte: the 23 characters contain three
    // accented letters of two bytes each, so 26 characters are shown.
    EXPECT_EQ(licenceText(), QString::fromLatin1(QString::fromUtf8("Copyright Jérôme Müller").toUtf8()));

    // A file that can't be read must clear the pane, not leave the previous licence standing.
    dialog.displayUtf8Licence(folder.filePath("missing.txt"));
    EXPECT_EQ(licenceText(), "");
}

TEST_F(AboutDialogTest, ScalesTheBrandsIconToItsLabelOnEveryResize)
{
    auto* iconLabel = find<QLabel>("appIconLabel");
    QImage const icon(fwup::selected_branding.iconPath);
    ASSERT_FALSE(icon.isNull());

    dialog.show();
    EXPECT_FALSE(iconLabel->pixmap().isNull());
    EXPECT_LE(iconLabel->pixmap().width(), iconLabel->width());
    EXPECT_LE(iconLabel->pixmap().height(), iconLabel->height());

    // A square icon kept in proportion is bound by the shorter side, so a 96 by 48 label gives 48
    // by 48. Resizing the dialog, with its events processed, is what brings the new scaling about.
    iconLabel->setFixedSize(96, 48);
    dialog.resize(800, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(iconLabel->pixmap().size(), QSize(48, 48)); // the icon is square
    // Comparing images takes their format into account, so the expected one is converted to the
    // format of the label's pixmap first.
    EXPECT_EQ(iconLabel->pixmap().toImage(), icon.scaled(48, 48, Qt::KeepAspectRatio, Qt::FastTransformation)
                                                 .convertToFormat(iconLabel->pixmap().toImage().format()));
}

// Left with the keyboard alone: it opens on its default button, not in the licence text, Enter and Esc close
// it, and Tab goes round its controls in reading order.
TEST_F(AboutDialogTest, OpensOnItsCloseButtonWhichEnterPressesAsEscDoes)
{
    auto* close = find<QPushButton>("closeButton");
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->isDefault());
    auto* pane = find<QPlainTextEdit>("selectedCreditsTextEdit");
    for (auto const key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QStringList visited;
        // exec() blocks, so the key presses are queued beforehand and run once its event loop
        // turns. The same dialog is opened again for each key.
        QTimer::singleShot(0, &dialog, [&] {
            // A key that no longer closes the dialog fails the test instead of leaving exec() waiting.
            auto const closeIfStillOpen = qScopeGuard([&] {
                if (dialog.isVisible()) {
                    ADD_FAILURE() << "still open after key " << key;
                    dialog.reject();
                }
            });
            // Without an active window focusWidget() would be null, and the next line uses it.
            ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
            visited << QApplication::focusWidget()->objectName();
            EXPECT_FALSE(pane->hasFocus()) << "a caret in the licence text";
            // Three Tab presses after the starting control make four entries and bring the focus
            // back to the close button, which is where the closing key is then sent.
            for (int stop = 0; stop < 3; ++stop) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                // The radio button is noted by its label instead of its object name.
                visited << (qobject_cast<QRadioButton*>(QApplication::focusWidget())
                                ? QStringLiteral("Qt")
                                : QApplication::focusWidget()->objectName());
            }
            QTest::keyClick(QApplication::focusWidget(), key);
        });
        dialog.exec();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(visited, (QStringList{"closeButton", "Qt", "selectedCreditsTextEdit", "closeButton"}));
    }
}

// One clear ring shows the focus on each control, as in the window; the licence text shows its caret inside
// it too.
TEST_F(AboutDialogTest, ItsFocusedControlsShowOneClearRing)
{
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto* qt = find<QWidget>("licenceItemsFrame")->findChild<QRadioButton*>();
    auto* pane = find<QPlainTextEdit>("selectedCreditsTextEdit");
    for (QWidget* control : std::initializer_list<QWidget*>{qt, pane, find<QPushButton>("closeButton")}) {
        ASSERT_NE(control, nullptr);
        SCOPED_TRACE(control->metaObject()->className());
        control->setFocus(Qt::TabFocusReason);
        // As it shows in the box, over the box's background.
        auto const seen = [&] {
            // Grabs the dialog's own area under the control, because grabbing the control alone
            // would leave out the background behind it. mapTo() turns the control's corner into
            // dialog coordinates.
            return dialog.grab(QRect(control->mapTo(&dialog, QPoint(0, 0)), control->size())).toImage();
        };
        QImage const focused = seen();
        // The second picture differs from the first by the focus alone, so whatever changed is the
        // focus mark.
        control->clearFocus();
        QImage const unfocused = seen();
        EXPECT_TRUE(cvu::test::shows_focus(focused, unfocused));
        // The pane is exempt because its caret is drawn inside the ring.
        if (control != pane) {
            EXPECT_EQ(cvu::test::marks_inside_the_ring(focused, unfocused), 0);
        }
    }
}

// Read aloud, the licence text has a name, and the icon says whose it is.
TEST_F(AboutDialogTest, NamesItsTextAndItsIcon)
{
    EXPECT_EQ(QAccessible::queryAccessibleInterface(find<QPlainTextEdit>("selectedCreditsTextEdit"))
                  ->text(QAccessible::Name),
              "Credits");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(find<QLabel>("appIconLabel"))->text(QAccessible::Name),
              "Ombrel");
}

// The scroll bar's handle stands out from its track, lighter on the dark licence pane.
TEST_F(AboutDialogTest, TheScrollBarsHandleIsLighterThanItsTrack)
{
    dialog.show();
    auto* bar = find<QPlainTextEdit>("selectedCreditsTextEdit")->verticalScrollBar();
    // Holds as long as the licence is longer than the pane. Without a visible bar there would be
    // no handle to measure.
    ASSERT_TRUE(bar->isVisible());
    QStyleOptionSlider option;
    // initFrom() copies just the general widget state. Range, position and steps have to be filled
    // in by hand, or the style would work out the handle's rectangle from default values.
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.pageStep = bar->pageStep();
    option.singleStep = bar->singleStep();
    option.subControls = QStyle::SC_All;
    auto const handle =
        bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    auto const track =
        bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, bar);
    QImage const picture = bar->grab().toImage();
    auto const ratio = picture.devicePixelRatio();
    auto const shade = [&](QPoint point) {
        // The rectangles are in logical pixels and the picture in device pixels: at a ratio of 2,
        // point (5, 10) is read at (10, 20).
        return qGray(picture.pixel((QPointF(point) * ratio).toPoint()));
    };
    // Four pixels below the handle, but no lower than just above the track's end. A handle ending
    // at 40 in a track ending at 299 gives 44. With the handle at the very bottom the point would
    // fall inside it, which the next assertion catches.
    QPoint const belowHandle(track.center().x(), std::min(track.bottom() - 1, handle.bottom() + 4));
    ASSERT_FALSE(handle.contains(belowHandle));
    // On a grey scale of 0 to 255, a track at 40 needs a handle of at least 73.
    EXPECT_GT(shade(handle.center()), shade(belowHandle) + 32);
}

TEST(AboutDialogTexts, TranslatesItsCreditsHeadingUnderItsOwnContext)
{
    MarkingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    AboutDialog dialog;
    // The translator can go before the checks, since the label took its text while the dialog was
    // being constructed. The licence's name stays unmarked because it is not translated.
    QCoreApplication::removeTranslator(&translator);

    EXPECT_EQ(dialog.findChild<QLabel*>("labelCredits")->text(),
              MarkingTranslator::marked("AboutDialog", "Credits"));
    EXPECT_EQ(dialog.findChild<QRadioButton*>()->text(), "Qt");
}

} // namespace
