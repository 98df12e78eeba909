/*
 * Pins down the generated main window form: its size, pages, layouts, widget traits, pictures,
 * texts and styled appearance. Helpers turn layouts and widgets back into short strings, so that
 * large tables can state the expected form and a mismatch prints readably. Most tests build a
 * fresh, unshown form in the fixture; the style test uses a shown, styled one, because fonts and
 * colours must be resolved and painted first. The tables are exhaustive for named widgets and for
 * layouts, so any addition to the form needs a row here.
 */
#include "fwup/ui/activity_indicator.h"
#include "marking_translator.h"
#include "styled_form.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QRegularExpression>
#include <QSpacerItem>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

// ---- How a test reads the form back -------------------------------------------------------------------

// A layout item as the tables below write it: a widget or layout by name; "h-spacer" (40 by 20, expanding
// horizontally) and "v-spacer N" (20 by N, expanding vertically), with the size spelt out where it differs.
QString describe_item(QLayoutItem* item)
{
    // A layout item is a widget, a nested layout or a spacer, and the accessors for the other two
    // kinds return null. Once the first two are ruled out, the spacer can be used without a check.
    if (auto* widget = item->widget())
        return widget->objectName();
    if (auto* layout = item->layout())
        return layout->objectName();
    auto* spacer = item->spacerItem();
    auto const hint = spacer->sizeHint();
    auto const policy = spacer->sizePolicy();
    if (policy.horizontalPolicy() == QSizePolicy::Expanding &&
        policy.verticalPolicy() == QSizePolicy::Minimum)
        return hint == QSize(40, 20) ? QStringLiteral("h-spacer")
                                     : QStringLiteral("h-spacer %1x%2").arg(hint.width()).arg(hint.height());
    // The width of 20 is the usual one and is left out: a 20 by 40 spacer reads "v-spacer 40",
    // while an empty one reads "v-spacer 0x0".
    if (policy.horizontalPolicy() == QSizePolicy::Minimum &&
        policy.verticalPolicy() == QSizePolicy::Expanding)
        return hint.width() == 20 ? QStringLiteral("v-spacer %1").arg(hint.height())
                                  : QStringLiteral("v-spacer %1x%2").arg(hint.width()).arg(hint.height());
    // Any other combination of policies is spelt out in numbers, so an unexpected spacer fails the
    // comparison with its details visible.
    return QStringLiteral("spacer %1x%2 policies %3/%4")
        .arg(hint.width())
        .arg(hint.height())
        .arg(policy.horizontalPolicy())
        .arg(policy.verticalPolicy());
}

// Grid items are prefixed with their cell, "(row,column)" or "(row,column,row span,column span)".
QStringList describe_items(QLayout* layout)
{
    QStringList items;
    // Null for box layouts, whose items have an order but no cell and so get no prefix.
    auto* grid = qobject_cast<QGridLayout*>(layout);
    for (int index = 0; index < layout->count(); ++index) {
        QString cell;
        if (grid != nullptr) {
            int row, column, rowSpan, columnSpan;
            grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
            // Spans appear only when an item covers more than one cell: a label at row 0 across
            // three columns gives "(0,0,1,3) ", a button in a single cell "(4,1) ".
            cell = rowSpan == 1 && columnSpan == 1
                       ? QStringLiteral("(%1,%2) ").arg(row).arg(column)
                       : QStringLiteral("(%1,%2,%3,%4) ").arg(row).arg(column).arg(rowSpan).arg(columnSpan);
        }
        items << cell + describe_item(layout->itemAt(index));
    }
    return items;
}

// The settings a table names, read back in the same words: "spacing=0", "hspacing=12", "margins=0,0,0,0",
// "top=0", "bottom=0", "stretch=5,90,5" (column stretches).
QString read_settings(QLayout* layout, QString const& named)
{
    auto* grid = qobject_cast<QGridLayout*>(layout);
    auto const margins = layout->contentsMargins();
    QStringList read;
    // Only the settings named by the table are read, so an empty string checks none. For
    // "spacing=0 margins=0,0,0,0" the loop takes the keys "spacing" and "margins", ignores the
    // expected values, and rebuilds the string from the layout.
    for (auto const& setting : named.split(' ', Qt::SkipEmptyParts)) {
        auto const key = setting.section('=', 0, 0);
        // Stays empty for an unknown key, or for a grid-only key on a box layout. The result is
        // then "stretch=", for example, which differs from the expected text and fails the test.
        QString value;
        if (key == "spacing")
            value = QString::number(layout->spacing());
        else if (key == "hspacing" && grid != nullptr)
            value = QString::number(grid->horizontalSpacing());
        else if (key == "margins")
            value = QStringLiteral("%1,%2,%3,%4")
                        .arg(margins.left())
                        .arg(margins.top())
                        .arg(margins.right())
                        .arg(margins.bottom());
        else if (key == "top")
            value = QString::number(margins.top());
        else if (key == "bottom")
            value = QString::number(margins.bottom());
        else if (key == "stretch" && grid != nullptr) {
            QStringList stretches;
            // Covers each column the grid has, so the table must list them all, including those
            // with a stretch of 0.
            for (int column = 0; column < grid->columnCount(); ++column)
                stretches << QString::number(grid->columnStretch(column));
            value = stretches.join(',');
        }
        read << key + '=' + value;
    }
    return read.join(' ');
}

QString alignment_name(Qt::Alignment alignment)
{
    // Keys are complete flag combinations, looked up as a whole. AlignCenter is itself the
    // horizontal and vertical centre flags combined.
    static std::map<int, QString> const names = {
        {int(Qt::AlignHCenter | Qt::AlignTop), "top-centre"},
        {int(Qt::AlignCenter), "centre"},
        {int(Qt::AlignHCenter | Qt::AlignBottom), "bottom-centre"},
        {int(Qt::AlignLeft | Qt::AlignBottom), "left-bottom"},
        {int(Qt::AlignRight | Qt::AlignBottom), "right-bottom"},
    };
    auto const found = names.find(int(alignment));
    // Alignments without a name come out in hexadecimal: AlignRight alone gives "align=0x2".
    return found != names.end() ? found->second : QStringLiteral("align=0x%1").arg(int(alignment), 0, 16);
}

// Everything the form sets that the style sheet keys on or the user feels, in the form's own words:
// alignment, wrap, links (opens external links), minor, red, gold, grey, fake (a label drawn as a button),
// hand (pointing-hand cursor) and wide (minimum-expanding horizontally, fixed vertically).
QString read_traits(QWidget* widget)
{
    QStringList traits;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        // Left and vertically centred is a label's default, so it is not reported as a trait.
        if (label->alignment() != (Qt::AlignLeft | Qt::AlignVCenter))
            traits << alignment_name(label->alignment());
        if (label->wordWrap())
            traits << "wrap";
        if (label->openExternalLinks())
            traits << "links";
    }
    // A property that was never set yields an invalid variant, which converts to false here and to
    // an empty string for the colours below.
    if (widget->property("cvswMinorText").toBool())
        traits << "minor";
    if (auto const colour = widget->property("cvswColour").toString(); !colour.isEmpty())
        traits << (colour == "red" ? QStringLiteral("red") : "colour=" + colour);
    static std::map<QString, QString> const backgrounds = {{"bileGold", "gold"}, {"midGrey", "grey"}};
    // Known backgrounds get their short name, so "bileGold" becomes "gold". An unknown one is
    // shown as "background=" plus its value instead of being dropped, so it still causes a
    // mismatch.
    if (auto const background = widget->property("cvswBgColour").toString(); !background.isEmpty())
        traits << (backgrounds.count(background) ? backgrounds.at(background) : "background=" + background);
    if (widget->property("cvswFakeButton").toBool())
        traits << "fake";
    // A widget without a cursor of its own reports its parent's, so the attribute is tested too,
    // to count only cursors set on the widget itself.
    if (widget->testAttribute(Qt::WA_SetCursor) && widget->cursor().shape() == Qt::PointingHandCursor)
        traits << "hand";
    if (widget->sizePolicy().horizontalPolicy() == QSizePolicy::MinimumExpanding &&
        widget->sizePolicy().verticalPolicy() == QSizePolicy::Fixed)
        traits << "wide";
    // Sorting makes the order of the checks above irrelevant; the expected traits go through
    // sorted_words for the same reason.
    traits.sort();
    return traits.join(' ');
}

// Lets the tables list traits in any order: "hand centre gold" becomes "centre gold hand", as
// read_traits returns it.
QString sorted_words(QString const& words)
{
    auto list = words.split(' ', Qt::SkipEmptyParts);
    list.sort();
    return list.join(' ');
}

QString text_of(QWidget* widget)
{
    // Reading the property works for labels and buttons alike without a cast. A widget that has no
    // text property gives an empty string.
    return widget->property("text").toString();
}

// The combo box builds its list's insides as it pleases.
bool inside_a_combo_box(QObject* object)
{
    // The walk starts at the parent, so the combo box itself does not count as inside and still
    // needs its row in the widget table.
    for (auto* above = object->parent(); above != nullptr; above = above->parent())
        if (qobject_cast<QComboBox*>(above))
            return true;
    return false;
}

QList<QLayout*> layouts_of(QWidget const& window)
{
    // The search is recursive, so it also returns the layouts of nested pages and of composite
    // widgets.
    return window.findChildren<QLayout*>();
}

bool shows_image(QLabel* label, QString const& path)
{
    // The null check keeps a label without a picture from matching a resource that failed to load.
    // The conversion is needed because images of different formats compare unequal even when their
    // pixels look the same.
    return !label->pixmap().isNull() &&
           label->pixmap().toImage() == QImage(path).convertToFormat(label->pixmap().toImage().format());
}

class MainWindowForm : public ::testing::Test {
protected:
    // Each test gets its own window, built without a translator and without being shown.
    MainWindowForm() { form.setupUi(&window); }

    template <typename T = QWidget> T* find(QString const& name)
    {
        auto* found = window.findChild<T*>(name);
        // A non-fatal expectation is used because fatal assertions need a function returning void.
        // Callers that cannot go on with null must assert for themselves.
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    // Owns the widgets as their ancestor; the form below merely holds pointers to them.
    QWidget window;
    Ui::MainWindow form;
};

// ---- The form as built ---------------------------------------------------------------------------------

TEST_F(MainWindowForm, WindowIsFixedAt960By600InAustralianEnglish)
{
    EXPECT_EQ(window.objectName(), "MainWindow");
    EXPECT_EQ(window.size(), QSize(960, 600));
    EXPECT_EQ(window.minimumSize(), QSize(960, 600));
    EXPECT_EQ(window.maximumSize(), QSize(960, 600));
    EXPECT_EQ(window.sizePolicy(), QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed));
    EXPECT_EQ(window.locale(), QLocale(QLocale::English, QLocale::Australia));
    EXPECT_EQ(window.windowTitle(), "");

    // A second window shows that building the form names only a window that has no name yet.
    QWidget named;
    named.setObjectName("already named");
    Ui::MainWindow().setupUi(&named);
    EXPECT_EQ(named.objectName(), "already named");
}

TEST_F(MainWindowForm, StackHoldsTheTwelvePagesInOrderAndShowsTheFirst)
{
    QStringList const pages = {"pagePleaseConnect",
                               "pageMultiDetected",
                               "pageIdentified",
                               "pageDetectorUpToDate",
                               "pageUpdatesAvailable",
                               "pageDownloadUpdateAvailable",
                               "pageRestoreAPreviousVersion",
                               "pageDownloading",
                               "pageExtracting",
                               "pageInstalling",
                               "pageInstallationComplete",
                               "pageInstallationFailed"};
    // Stops here on a wrong count, since widget() returns null for an index past the end and the
    // loop dereferences it.
    ASSERT_EQ(form.stackedWidget->count(), pages.size());
    for (int index = 0; index < pages.size(); ++index)
        EXPECT_EQ(form.stackedWidget->widget(index)->objectName(), pages[index]) << index;
    EXPECT_EQ(form.stackedWidget->currentIndex(), 0);
}

// One expected layout. The settings list only what matters for it, and the items are written as
// describe_items returns them, in the order they were added.
struct LayoutSpec {
    char const* name;
    char const* kind;
    char const* settings;
    QStringList items;
};

// Compares each layout in full with its row: class, named settings, then items with their cells.
// Two items may share a cell, as both labels at (0,0) in gridLayout_8 do, so both must be listed.
TEST_F(MainWindowForm, LayoutsHoldTheirItemsInTheirCells)
{
    std::vector<LayoutSpec> const layouts = {
        {"verticalLayout", "QVBoxLayout", "spacing=0 margins=0,0,0,0", {"root"}},
        {"verticalLayout_2",
         "QVBoxLayout",
         "",
         {"mainLogoLabel", "stackedWidget", "corvaneLogoLabel", "horizontalLayout"}},
        {"horizontalLayout",
         "QHBoxLayout",
         "top=0",
         {"aboutButtonLabel", "languageLabel", "h-spacer", "moreOptionsButtonLabel"}},
        {"gridLayout",
         "QGridLayout",
         "spacing=0 margins=0,0,0,0",
         {"(0,0) labelConnectADetectorToCheckForUpdates"}},
        {"gridLayout_2", "QGridLayout", "", {"(0,0) labelMultipleDetectorsConnected"}},
        {"verticalLayout_3",
         "QVBoxLayout",
         "",
         {"labelDetectorIdentifiedCheckingForUpdates", "actIndCheckingForUpdates", "v-spacer 40"}},
        {"gridLayout_3",
         "QGridLayout",
         "",
         {"(0,0,1,3) labelDetectorIsUpToDate", "(1,0,1,3) upToDatePageCurrentVersionLabel",
          "(3,1) v-spacer 79", "(4,0) h-spacer", "(4,1) upToDatePageQuitButton", "(4,2) h-spacer",
          "(5,1) v-spacer 93"}},
        {"gridLayout_5",
         "QGridLayout",
         "",
         {"(0,0) labelUpdatesAvailableForDetector", "(1,0) updatesAvailPageNewVersionLabel",
          "(2,0) updatesAvailPageCurrentVersionLabel", "(3,0) updatesAvailPageInvalidVersionWarningLabel",
          "(4,0) v-spacer 0", "(5,0) upgradeAvailablePageReadinessStatusLabel", "(6,0) gridLayout_4",
          "(7,0) updatesAvailPageVersionWarningLabel", "(8,0) v-spacer 0"}},
        {"gridLayout_4",
         "QGridLayout",
         "hspacing=12 stretch=1,1,1,1",
         {"(0,0) h-spacer", "(0,1) updatesAvailPageInstallButton", "(0,2) updatesAvailPageQuitButton",
          "(0,3) h-spacer"}},
        {"verticalLayout_4",
         "QVBoxLayout",
         "",
         {"labelUpdatesAvailableForDetector_2", "dlAvailPageNewVersionLabel",
          "dlAvailPageCurrentVersionLabel", "v-spacer 74", "gridLayout_6", "v-spacer 73"}},
        {"gridLayout_6",
         "QGridLayout",
         "spacing=12 top=0 bottom=0",
         {"(0,0) h-spacer", "(0,1) dlAvailPageDlAndInstallButtonLabel", "(0,2) h-spacer", "(1,0) h-spacer",
          "(1,1) dlAvailPageQuitButton", "(1,2) h-spacer"}},
        {"gridLayout_8",
         "QGridLayout",
         "",
         {"(0,0) labelNoPreviousUpdateVersionsAvailable", "(0,0) labelRestoreAPreviousUpdateVersion",
          "(1,0) restorePageCurrentVersionLabel", "(2,0) v-spacer 0x0", "(5,0) horizontalLayout_2",
          "(7,0) v-spacer 0x0", "(8,0) restorePageReadinessStatusLabel", "(9,0) gridLayout_7",
          "(10,0) restorePageVersionWarningLabel", "(11,0) v-spacer 0x0"}},
        {"horizontalLayout_2", "QHBoxLayout", "top=0", {"h-spacer", "restorePageComboBox", "h-spacer"}},
        {"gridLayout_7",
         "QGridLayout",
         "spacing=12 top=0 bottom=0",
         {"(0,0) h-spacer", "(0,1) restorePageCancelGoldButton", "(0,1) restorePageGoButtonLabel",
          "(0,2) h-spacer", "(1,0) h-spacer", "(1,1) restorePageCancelButton", "(1,2) h-spacer"}},
        {"gridLayout_12",
         "QGridLayout",
         "stretch=5,90,5",
         {"(0,1) labelDownloading", "(1,1) v-spacer 109", "(2,0) h-spacer 43x20", "(2,1) verticalLayout_7",
          "(2,2) h-spacer 43x20", "(3,1) v-spacer 109"}},
        {"verticalLayout_7", "QVBoxLayout", "", {"downloadPageProgressLabel", "downloadPageProgressBar"}},
        {"verticalLayout_8",
         "QVBoxLayout",
         "",
         {"labelPreparingToUpdate", "v-spacer 129", "actIndExtracting", "v-spacer 129"}},
        {"gridLayout_9",
         "QGridLayout",
         "stretch=5,90,5",
         {"(0,0,1,3) labelInstallingDoNotDisconnect", "(1,0,1,3) labelInstallingCloseRefused",
          "(2,1) v-spacer 71", "(3,1) installPageProgressContainer", "(4,0) h-spacer", "(4,2) h-spacer",
          "(5,1) installPageActInd", "(6,1) v-spacer 71"}},
        {"verticalLayout_5",
         "QVBoxLayout",
         "spacing=12 margins=0,0,0,0",
         {"installPageProgressLabel", "installPageProgressBar"}},
        {"gridLayout_10",
         "QGridLayout",
         "",
         {"(0,0,1,3) labelInstallationComplete", "(1,1) v-spacer 85", "(2,0) h-spacer",
          "(2,1) installCompletePageQuitButton", "(2,2) h-spacer", "(3,1) v-spacer 85"}},
        {"verticalLayout_6",
         "QVBoxLayout",
         "",
         {"labelInstallationFailed", "labelInstallFailedCause", "labelnstallFailedContactServiceCentre",
          "v-spacer 40", "gridLayout_11", "v-spacer 40"}},
        {"gridLayout_11",
         "QGridLayout",
         "hspacing=12 stretch=1,1,1,1",
         {"(0,0) h-spacer", "(0,1) installFailedTryAgainButton", "(0,2) installFailedQuitButton",
          "(0,3) h-spacer"}},
    };
    for (auto const& spec : layouts) {
        auto* layout = window.findChild<QLayout*>(spec.name);
        // Fatal, because the checks that follow dereference the layout.
        ASSERT_NE(layout, nullptr) << spec.name;
        // The meta-object names the exact class, so a subclass or another kind of box layout would
        // not pass.
        EXPECT_STREQ(layout->metaObject()->className(), spec.kind) << spec.name;
        EXPECT_EQ(read_settings(layout, spec.settings), spec.settings) << spec.name;
        EXPECT_EQ(describe_items(layout), spec.items) << spec.name;
    }
    // Left out of the table: the activity indicators' own layouts, the stack's and those inside the combo
    // box.
    auto const all = layouts_of(window);
    // Catches layouts that have no row. The table has 22, and with one for each of the three
    // activity indicators and one for the stack, 26 are expected outside the combo box.
    auto const outsideTheComboBox =
        std::count_if(all.cbegin(), all.cend(), [](QLayout* layout) { return !inside_a_combo_box(layout); });
    EXPECT_EQ(static_cast<std::size_t>(outsideTheComboBox),
              layouts.size() + 3 /* indicators */ + 1 /* stack */);
}

// One expected widget. The kind is the exact class name with its namespace, and empty traits mean
// that the widget must have none of those read_traits knows.
struct WidgetSpec {
    char const* name;
    char const* kind;
    char const* traits;
};

// Works in both directions: each row must match a widget, and afterwards each named widget in the
// window must have a row.
TEST_F(MainWindowForm, EveryWidgetHasItsKindAndTraits)
{
    std::vector<WidgetSpec> const widgets = {
        {"root", "QFrame", ""},
        {"mainLogoLabel", "QLabel", "bottom-centre"},
        {"stackedWidget", "QStackedWidget", ""},
        {"corvaneLogoLabel", "QLabel", "centre"},
        {"aboutButtonLabel", "fwup::LabelButton", "hand centre"},
        {"languageLabel", "fwup::LabelButton", ""},
        {"moreOptionsButtonLabel", "fwup::LabelButton", "hand right-bottom"},
        // Pages
        {"pagePleaseConnect", "QWidget", ""},
        {"pageMultiDetected", "QWidget", ""},
        {"pageIdentified", "QWidget", ""},
        {"pageDetectorUpToDate", "QWidget", ""},
        {"pageUpdatesAvailable", "QWidget", ""},
        {"pageDownloadUpdateAvailable", "QWidget", ""},
        {"pageRestoreAPreviousVersion", "QWidget", ""},
        {"pageDownloading", "QWidget", ""},
        {"pageExtracting", "QWidget", ""},
        {"pageInstalling", "QWidget", ""},
        {"pageInstallationComplete", "QWidget", ""},
        {"pageInstallationFailed", "QWidget", ""},
        // 0, 1, 2
        {"labelConnectADetectorToCheckForUpdates", "QLabel", "top-centre wrap"},
        {"labelMultipleDetectorsConnected", "QLabel", "top-centre wrap"},
        {"labelDetectorIdentifiedCheckingForUpdates", "QLabel", "top-centre wrap"},
        {"actIndCheckingForUpdates", "fwup::ActivityIndicator", ""},
        // 3
        {"labelDetectorIsUpToDate", "QLabel", "top-centre wrap"},
        {"upToDatePageCurrentVersionLabel", "QLabel", "top-centre wrap minor red"},
        {"upToDatePageQuitButton", "QPushButton", "wide hand gold"},
        // 4
        {"labelUpdatesAvailableForDetector", "QLabel", "top-centre wrap"},
        {"updatesAvailPageNewVersionLabel", "QLabel", "top-centre wrap minor"},
        {"updatesAvailPageCurrentVersionLabel", "QLabel", "top-centre wrap minor red"},
        {"updatesAvailPageInvalidVersionWarningLabel", "QLabel", "top-centre wrap minor red"},
        {"upgradeAvailablePageReadinessStatusLabel", "QLabel", "centre"},
        {"updatesAvailPageInstallButton", "QPushButton", "hand gold"},
        {"updatesAvailPageQuitButton", "QPushButton", "hand grey"},
        {"updatesAvailPageVersionWarningLabel", "QLabel", "top-centre wrap minor red"},
        // 5
        {"labelUpdatesAvailableForDetector_2", "QLabel", "top-centre wrap"},
        {"dlAvailPageNewVersionLabel", "QLabel", "top-centre wrap minor"},
        {"dlAvailPageCurrentVersionLabel", "QLabel", "top-centre wrap minor red"},
        {"dlAvailPageDlAndInstallButtonLabel", "fwup::LabelButton", "wide hand centre gold fake"},
        {"dlAvailPageQuitButton", "QPushButton", "wide hand grey"},
        // 6
        {"labelNoPreviousUpdateVersionsAvailable", "QLabel", "top-centre"},
        {"labelRestoreAPreviousUpdateVersion", "QLabel", "top-centre"},
        {"restorePageCurrentVersionLabel", "QLabel", "top-centre wrap minor red"},
        {"restorePageComboBox", "QComboBox", ""},
        {"restorePageReadinessStatusLabel", "QLabel", "centre"},
        {"restorePageCancelGoldButton", "QPushButton", "wide hand gold"},
        {"restorePageGoButtonLabel", "fwup::LabelButton", "wide hand centre fake gold"},
        {"restorePageCancelButton", "QPushButton", "wide hand grey"},
        {"restorePageVersionWarningLabel", "QLabel", "top-centre wrap minor red"},
        // 7, 8
        {"labelDownloading", "QLabel", "top-centre wrap"},
        {"downloadPageProgressLabel", "QLabel", "left-bottom minor"},
        {"downloadPageProgressBar", "QProgressBar", "wide"},
        {"labelPreparingToUpdate", "QLabel", "top-centre wrap"},
        {"actIndExtracting", "fwup::ActivityIndicator", ""},
        // 9
        {"labelInstallingDoNotDisconnect", "QLabel", "top-centre"},
        {"labelInstallingCloseRefused", "QLabel", "top-centre wrap minor red"},
        {"installPageProgressContainer", "QWidget", ""},
        {"installPageProgressLabel", "QLabel", "left-bottom minor"},
        {"installPageProgressBar", "QProgressBar", "wide"},
        {"installPageActInd", "fwup::ActivityIndicator", ""},
        // 10, 11
        {"labelInstallationComplete", "QLabel", "top-centre wrap"},
        {"installCompletePageQuitButton", "QPushButton", "wide hand gold"},
        {"labelInstallationFailed", "QLabel", "top-centre wrap"},
        {"labelInstallFailedCause", "QLabel", "top-centre wrap minor red"},
        {"labelnstallFailedContactServiceCentre", "fwup::LinkLabel", "top-centre wrap minor"},
        {"installFailedTryAgainButton", "QPushButton", "wide hand gold"},
        {"installFailedQuitButton", "QPushButton", "wide hand grey"},
    };
    QStringList named;
    for (auto const& spec : widgets) {
        named << spec.name;
        auto* widget = find(spec.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_STREQ(widget->metaObject()->className(), spec.kind) << spec.name;
        // Both sides are in sorted order here, so only a missing, extra or differing trait fails.
        EXPECT_EQ(read_traits(widget), sorted_words(spec.traits)) << spec.name;
    }

    // Nothing else carries a name of its own, apart from the insides of the activity indicators and of the
    // combo box.
    QStringList found;
    // Unnamed widgets are skipped, since they could not be matched to a row. For indicators only
    // direct children are left out, so the indicators themselves remain and are compared.
    for (auto* widget : window.findChildren<QWidget*>())
        if (!widget->objectName().isEmpty() &&
            !qobject_cast<fwup::ActivityIndicator*>(widget->parentWidget()) && !inside_a_combo_box(widget))
            found << widget->objectName();
    // The tree is searched in a different order from the table's, so both lists are sorted before
    // they are compared. Duplicated names would show up as well, because the lists keep repeats.
    named.sort();
    found.sort();
    EXPECT_EQ(found, named);
}

TEST_F(MainWindowForm, WidgetsStartWithTheirBuiltPicturesAndValues)
{
    EXPECT_TRUE(shows_image(form.mainLogoLabel, ":/CVL-logo.png"));
    EXPECT_EQ(form.mainLogoLabel->minimumHeight(), 132);
    EXPECT_EQ(form.mainLogoLabel->margin(), 25);
    EXPECT_TRUE(shows_image(form.corvaneLogoLabel, ":/CVL-logo-small.png"));
    EXPECT_EQ(form.corvaneLogoLabel->minimumSize(), QSize(0, 0));
    EXPECT_TRUE(shows_image(form.aboutButtonLabel, ":/about.png"));
    EXPECT_TRUE(shows_image(form.moreOptionsButtonLabel, ":/more-options.png"));

    EXPECT_EQ(form.root->frameShape(), QFrame::StyledPanel);
    EXPECT_EQ(form.root->frameShadow(), QFrame::Raised);
    // The frame is styled as it is made, before the pages inside it.
    EXPECT_EQ(form.root->styleSheet(), fwup::window_style_sheet(QLocale()));

    auto const font = form.dlAvailPageDlAndInstallButtonLabel->font();
    EXPECT_EQ(font.family(), "PT Sans");
    EXPECT_EQ(font.pointSize(), 20);
    EXPECT_EQ(font.weight(), QFont::Normal);

    QStringList items;
    // The entries are placeholder text with neither icon nor data attached; an item whose data was
    // never set returns an invalid variant.
    for (int index = 0; index < form.restorePageComboBox->count(); ++index) {
        items << form.restorePageComboBox->itemText(index);
        EXPECT_TRUE(form.restorePageComboBox->itemIcon(index).isNull());
        EXPECT_FALSE(form.restorePageComboBox->itemData(index).isValid());
    }
    EXPECT_EQ(items, (QStringList{"123 453-7-8-8 | July 2018", "123.456.7.66 | Jan 2018 (34 MB)",
                                  "123.456.789 | Dec 2017 (31MB)", "123.4555.14 | July 2018 (40 MB)"}));

    // The bars draw no percentage themselves. Each has a separate label above it in its layout for
    // that.
    for (auto* bar : {form.downloadPageProgressBar, form.installPageProgressBar}) {
        EXPECT_EQ(bar->value(), 24);
        EXPECT_FALSE(bar->isTextVisible());
        EXPECT_EQ(bar->format(), "");
    }
    EXPECT_EQ(form.installPageProgressContainer->minimumSize(), QSize(0, 0));
}

// ---- Texts and retranslation -------------------------------------------------------------------------

struct TextSpec {
    // An object name rather than a pointer, because the tables are built before any form exists
    // and serve a new form in each test.
    char const* widget;
    QString text;
};

// These strings must stay above the tables that copy them, since namespace-scope objects in one
// source file are initialised in order of definition. The %1 remains in the text because the form
// does not fill it in.
QString const CURRENT_VERSION = "Current software version: %1";
QString const NEW_VERSION = "New software version: %1";
QString const VERSION_WARNING =
    "<html><img src=':/Warning-19.png'></html> Please use the latest Corvane Update "
    "Utility to ensure successful installation";

// The texts retranslation sets, in English as the form is built.
std::vector<TextSpec> const RETRANSLATED = {
    {"mainLogoLabel", ""},
    {"corvaneLogoLabel", ""},
    {"moreOptionsButtonLabel", ""},
    {"labelConnectADetectorToCheckForUpdates", "Connect a device to check for updates"},
    {"labelMultipleDetectorsConnected",
     "Multiple devices connected.\n\nConnect one device only to check for updates."},
    {"upToDatePageQuitButton", "QUIT"},
    {"updatesAvailPageQuitButton", "QUIT"},
    {"dlAvailPageQuitButton", "QUIT"},
    {"installCompletePageQuitButton", "QUIT"},
    {"installFailedQuitButton", "QUIT"},
    {"labelDetectorIsUpToDate", "Your device is up to date.\n"},
    {"upToDatePageCurrentVersionLabel", CURRENT_VERSION},
    {"updatesAvailPageCurrentVersionLabel", CURRENT_VERSION},
    {"dlAvailPageCurrentVersionLabel", CURRENT_VERSION},
    {"restorePageCurrentVersionLabel", CURRENT_VERSION},
    {"labelUpdatesAvailableForDetector", "Updates are available for your device."},
    {"labelUpdatesAvailableForDetector_2", "Updates are available for your device."},
    {"updatesAvailPageInstallButton", "INSTALL"},
    {"upgradeAvailablePageReadinessStatusLabel", ""},
    {"restorePageReadinessStatusLabel", ""},
    {"updatesAvailPageNewVersionLabel", NEW_VERSION},
    {"dlAvailPageNewVersionLabel", NEW_VERSION},
    {"updatesAvailPageInvalidVersionWarningLabel", "Ensure coil is connected and batteries are charged"},
    {"updatesAvailPageVersionWarningLabel", VERSION_WARNING},
    {"restorePageVersionWarningLabel", VERSION_WARNING},
    {"labelNoPreviousUpdateVersionsAvailable", "No previous update versions available."},
    {"labelRestoreAPreviousUpdateVersion", "Restore a previous update version."},
    {"restorePageCancelGoldButton", "CANCEL"},
    {"restorePageCancelButton", "CANCEL"},
    {"restorePageGoButtonLabel", "<b>DOWNLOAD AND INSTALL</b>"},
    {"labelDownloading", "Downloading..."},
    {"labelPreparingToUpdate", "Preparing to install..."},
    {"labelInstallingDoNotDisconnect", "Installing...\n\nDo not disconnect or turn off your device."},
    {"labelInstallingCloseRefused", "The window stays open until the installation has ended: closing it now "
                                    "would leave the detector's update unfinished."},
    {"labelInstallationComplete", "Installation complete.\n\nYour device can now be disconnected."},
    {"labelInstallationFailed", "Installation failed."},
    {"installFailedTryAgainButton", "TRY AGAIN"},
};

// The texts the form gives when it is built and retranslation leaves to the window's own code.
std::vector<TextSpec> const LEFT_TO_THE_WINDOW = {
    {"languageLabel", "asd "},
    {"labelDetectorIdentifiedCheckingForUpdates", "%1 identified.\n\nChecking for updates..."},
    {"dlAvailPageDlAndInstallButtonLabel", "<b>DOWNLOAD AND INSTALL</b> (50MB)"},
    {"downloadPageProgressLabel", "Download progress (10%)"},
    {"installPageProgressLabel", "Installation progress (10%)"},
};

// Covers both text tables, since at build time the form sets the texts it later retranslates as
// well as those it leaves alone.
TEST_F(MainWindowForm, BuildsItsTextsInEnglish)
{
    for (auto const& spec : RETRANSLATED)
        EXPECT_EQ(text_of(find(spec.widget)), spec.text) << spec.widget;
    for (auto const& spec : LEFT_TO_THE_WINDOW)
        EXPECT_EQ(text_of(find(spec.widget)), spec.text) << spec.widget;
    // Checked separately because this label is in neither table.
    EXPECT_EQ(form.aboutButtonLabel->text(), "");

    // The failure text links to the maker's service page in the brand's red.
    auto const serviceText = form.labelnstallFailedContactServiceCentre->text();
    // The text is matched in two parts around the link's host, which the pattern below leaves
    // open.
    EXPECT_TRUE(serviceText.startsWith(
        "The update has not been installed.<br/>\nTry again, or contact a <a href=\""));
    // The host may be anything up to the next slash, but the path, colour and wording are fixed.
    // The final $ means that nothing may follow the sentence.
    EXPECT_TRUE(serviceText.contains(QRegularExpression(
        "<a href=\"https://[^\"/]+/customer-care/service-support\"><span style=\"color:#E1251B;\">"
        "Corvane service centre</span></a> for assistance.$")));
}

// Puts recognisable values in place, retranslates once, then sorts the outcome into three groups:
// texts replaced by marked translations, texts cleared, and texts left as the window set them.
TEST_F(MainWindowForm, RetranslationSetsItsTextsUnderTheFormsContextAndLeavesTheWindowsOwn)
{
    for (auto const& spec : LEFT_TO_THE_WINDOW)
        find(spec.widget)->setProperty("text", QStringLiteral("set by the window"));
    window.setWindowTitle("set by the window");
    // Replaces the placeholder entries with one of the window's own, so that the count at the end
    // shows whether retranslation brought them back.
    form.restorePageComboBox->clear();
    form.restorePageComboBox->addItem("1.2.3 | offered");
    // Both readiness labels are listed with an empty text, so they need some content first;
    // otherwise clearing them could not be told from leaving them alone.
    form.upgradeAvailablePageReadinessStatusLabel->setText("Battery Low.");
    form.restorePageReadinessStatusLabel->setText("Battery Low.");
    // Taken before the translator is installed, so it is the English source text from which the
    // expected marked text is formed.
    auto const failureText = form.labelnstallFailedContactServiceCentre->text();

    MarkingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    // Called directly while the translator is installed, so the test does not depend on a
    // language-change event reaching the window.
    form.retranslateUi(&window);
    QCoreApplication::removeTranslator(&translator);

    for (auto const& spec : RETRANSLATED) {
        // A text listed as empty must end up truly empty, without a mark. The others must carry
        // the mark for the context "MainWindow", so a translation looked up under another context
        // fails.
        auto const expected =
            spec.text.isEmpty() ? QString() : MarkingTranslator::marked("MainWindow", spec.text);
        EXPECT_EQ(text_of(find(spec.widget)), expected) << spec.widget;
    }
    EXPECT_EQ(form.labelnstallFailedContactServiceCentre->text(),
              MarkingTranslator::marked("MainWindow", failureText));
    for (auto const& spec : LEFT_TO_THE_WINDOW)
        EXPECT_EQ(text_of(find(spec.widget)), "set by the window") << spec.widget;
    EXPECT_EQ(window.windowTitle(), "set by the window");
    // One entry, not five: the four placeholders are not added again.
    EXPECT_EQ(form.restorePageComboBox->count(), 1);
    EXPECT_EQ(form.restorePageComboBox->itemText(0), "1.2.3 | offered");

    // Emptying the picture labels' texts leaves their pictures.
    EXPECT_EQ(form.aboutButtonLabel->text(), "");
    EXPECT_TRUE(shows_image(form.mainLogoLabel, ":/CVL-logo.png"));
    EXPECT_TRUE(shows_image(form.corvaneLogoLabel, ":/CVL-logo-small.png"));
    EXPECT_TRUE(shows_image(form.moreOptionsButtonLabel, ":/more-options.png"));
    EXPECT_TRUE(shows_image(form.aboutButtonLabel, ":/about.png"));
}

// ---- The style sheet on the form ------------------------------------------------------------------------

QColor colour_at_left_edge(QWidget* widget)
{
    // Renders the widget into an image, which reveals the painted colour even where the style
    // sheet leaves the palette unchanged.
    auto const image = widget->grab().toImage();
    // Four pixels in and halfway down is past the border and away from the rounded corners and the
    // centred text, so the sample is plain background.
    return image.pixelColor(4, image.height() / 2);
}

// Checks fonts and text colours through the widgets' properties, and backgrounds through painted
// pixels.
TEST(MainWindowStyle, GivesEachKindOfWidgetItsFontAndColours)
{
    StyledForm styled;
    // Showing the window lays out the current page and gives it its real size; the other pages
    // follow when they are made current below.
    styled.window.show();
    auto const& form = styled.form;

    struct Look {
        QWidget* widget;
        int pointSize;
        bool bold;
        QColor text;
    };
    QColor const white(255, 255, 255);
    QColor const red(225, 37, 27);
    // The samples cover how traits combine: a plain label is 25 points and white, a minor one 16
    // and white, and one that is minor and red 16 and red.
    for (auto const& look : {
             Look{form.labelConnectADetectorToCheckForUpdates, 25, false, white},
             Look{form.updatesAvailPageNewVersionLabel, 16, false, white},
             Look{form.updatesAvailPageCurrentVersionLabel, 16, false, red},
             Look{form.upToDatePageQuitButton, 20, true, white},
             Look{form.dlAvailPageDlAndInstallButtonLabel, 20, false, white},
             Look{form.restorePageGoButtonLabel, 20, false, white},
             Look{form.restorePageComboBox, 16, false, QColor(0, 0, 0)},
         }) {
        auto const name = look.widget->objectName().toStdString();
        // Style sheet fonts and colours are applied when a widget is polished, normally on its
        // first showing. Most of these widgets are on pages not yet shown, so polishing is forced
        // before the values are read.
        look.widget->ensurePolished();
        EXPECT_EQ(look.widget->font().family(), "PT Sans") << name;
        EXPECT_EQ(look.widget->font().pointSize(), look.pointSize) << name;
        EXPECT_EQ(look.widget->font().bold(), look.bold) << name;
        // The palette role for text depends on the kind of widget, so the widget is asked for its
        // own.
        EXPECT_EQ(look.widget->palette().color(look.widget->foregroundRole()), look.text) << name;
    }

    QColor const gold(162, 134, 41);
    QColor const grey(100, 100, 100);
    for (auto const& [widget, background] : std::vector<std::pair<QWidget*, QColor>>{
             {form.upToDatePageQuitButton, gold},
             {form.updatesAvailPageQuitButton, grey},
             {form.dlAvailPageDlAndInstallButtonLabel, gold},
             {form.restorePageGoButtonLabel, gold},
             {form.restorePageComboBox, QColor(235, 235, 235)},
         }) {
        // The parent must be the page itself for this to switch the stack, which holds because
        // nested layouts leave their widgets as children of the page. A widget inside a container
        // would need its page named explicitly.
        form.stackedWidget->setCurrentWidget(widget->parentWidget());
        EXPECT_EQ(colour_at_left_edge(widget), background) << widget->objectName().toStdString();
    }
    form.stackedWidget->setCurrentWidget(form.pageDownloading);
    // With the built value of 24 the filled part covers roughly the left quarter, so the sample
    // near the left edge gets the fill colour.
    EXPECT_EQ(colour_at_left_edge(form.downloadPageProgressBar), QColor(0, 113, 188));
    auto const bar = form.downloadPageProgressBar->grab().toImage();
    // Four pixels from the right end lies well beyond the filled part and shows the bar's empty
    // background.
    EXPECT_EQ(bar.pixelColor(bar.width() - 4, bar.height() / 2), white);
}

} // namespace
