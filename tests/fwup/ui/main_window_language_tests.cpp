/*
 * Checks how the main window offers languages, takes on a new one and fills itself for
 * screenshots. Most tests here change the translator or the default locale, send the window a
 * LanguageChange event and read its labels, pages and fonts back. The last part switches a running
 * window, compares its pixels with those of a second window started in the same language, and then
 * measures whether the version list cuts its text. Translators, the default locale and the current
 * folder belong to the whole process, so a test that changes them itself puts them back before it
 * ends.
 */
#include "catalogue_language.h"
#include "fwup/app/startup.h"
#include "fwup/ui/about_dialog.h"
#include "fwup/ui/branding.h"
#include "fwup/ui/user_prompt_dialog.h"
#include "main_window_fixture.h"
#include "marking_translator.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>

#include <algorithm>
#include <map>

namespace cvu::test {
namespace {

class Languages : public MainWindowTest {
public:
    void addLanguages()
    {
        // The order of these calls is the order the menu test expects. The code comes back as the
        // action's data, the name as its text.
        window->addTranslatedLanguage("en", "English", fwup::language_flag("en"));
        window->addTranslatedLanguage("de", "Deutsch", fwup::language_flag("de"));
        window->addTranslatedLanguage("ja", QString::fromUtf8("日本語"), fwup::language_flag("ja"));
    }

    // Opens the language menu, lets the step act on it and says what was asked for.
    QStringList pickFromMenu(std::function<void(QMenu*)> step)
    {
        // The spy must be there before the press, because the codes are read as soon as press()
        // returns.
        QSignalSpy requests(window.get(), &fwup::MainWindow::languageChangeRequested);
        // Queued ahead of the press, so that it runs from the event loop while the menu is open
        // and is the active popup.
        QTimer::singleShot(0, qApp, [step = std::move(step)] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            EXPECT_NE(menu, nullptr);
            // EXPECT_NE records a failure but goes on, so the step still needs protection from a
            // null menu.
            if (menu != nullptr)
                step(menu);
        });
        press("languageLabel", Qt::RightButton);
        QStringList codes;
        // One entry for each emission: a language asked for twice would give two codes and fail
        // the comparison with a list of one.
        for (auto const& request : requests)
            codes << request.at(0).toString();
        return codes;
    }

    static void choose(QMenu* menu, QString const& name)
    {
        // The name must match an action's text exactly. Without a match no action is made active
        // here, and Return goes to whatever the menu had active before.
        for (auto* action : menu->actions())
            if (action->text() == name)
                menu->setActiveAction(action);
        QTest::keyClick(menu, Qt::Key_Return);
    }

    void sendLanguageChange()
    {
        // Sent, not posted: the window has handled the event when this returns, and the caller can
        // read its texts on the next line.
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(window.get(), &change);
    }

    // The dialogs of the window, made in the current language, write as the window does.
    void expectDialogsWriteIn(QStringList const& families, char const* code)
    {
        fwup::UserPromptDialog prompt(window.get());
        AboutDialog about(window.get());
        // The element type is spelled out because the two pointers have different types, from
        // which no common one would be deduced.
        for (QWidget* dialog : std::initializer_list<QWidget*>{&prompt, &about}) {
            // These dialogs are never shown, and showing is what normally polishes a widget.
            // Without polishing, the fonts of a style sheet would not be applied yet.
            dialog->ensurePolished();
            for (auto* text : dialog->findChildren<QWidget*>())
                if (qobject_cast<QLabel*>(text) || qobject_cast<QAbstractButton*>(text)) {
                    text->ensurePolished();
                    EXPECT_EQ(text->font().families(), families)
                        << code << " " << text->objectName().toStdString();
                }
        }
    }
};

TEST_F(Languages, FlagIsHiddenUntilALanguageIsAddedAndShowsTheCurrentOne)
{
    EXPECT_FALSE(visible("languageLabel"));
    addLanguages();
    EXPECT_TRUE(visible("languageLabel"));
    window->setLanguageFlagIcon(fwup::language_flag("de"));
    // The flag keeps its size inside the room for the focus ring.
    label("languageLabel")->ensurePolished();
    // contentsRect leaves out the label's margins, so the label as a whole may be larger than 36
    // by 24.
    EXPECT_EQ(label("languageLabel")->contentsRect().size(), QSize(36, 24));
    // Scaled contents stretch the pixmap to the room above, so the comparison below says which
    // flag it is, not how large it looks.
    EXPECT_TRUE(label("languageLabel")->hasScaledContents());
    EXPECT_EQ(label("languageLabel")->pixmap().toImage(), fwup::language_flag("de").toImage());
}

TEST_F(Languages, MenuListsTheLanguagesInOrderAndAsksForTheOneChosen)
{
    addLanguages();
    QStringList names;
    QStringList codes;
    // The step fills both lists while the menu is open; they are read after pickFromMenu has
    // returned.
    auto const asked = pickFromMenu([&](QMenu* menu) {
        for (auto* action : menu->actions()) {
            names << action->text();
            codes << action->data().toString();
            EXPECT_FALSE(action->icon().isNull());
        }
        choose(menu, "Deutsch");
    });
    EXPECT_EQ(names, (QStringList{"English", "Deutsch", QString::fromUtf8("日本語")}));
    EXPECT_EQ(codes, (QStringList{"en", "de", "ja"}));
    EXPECT_EQ(asked, QStringList{"de"});

    // The current language is asked for again; a dismissed menu asks for nothing.
    EXPECT_EQ(pickFromMenu([](QMenu* menu) { choose(menu, "Deutsch"); }), QStringList{"de"});
    EXPECT_EQ(pickFromMenu([](QMenu* menu) { QTest::keyClick(menu, Qt::Key_Escape); }), QStringList());
}

TEST_F(Languages, RetranslationKeepsThePageAndFillsTheWindowsOwnTexts)
{
    // The fake locator has no downloader set, and the search for updates is still going on after
    // the poll below. That keeps the window on the identified page, whose text holds a device
    // name.
    register_fake<FakeRemoteLocator>(fwup::global_remote_firmware_locator_registry());
    plugIn();
    poll();
    ASSERT_EQ(page(), "pageIdentified");

    MarkingTranslator translator;
    // The translator is in place just while the event is handled. The labels keep the texts they
    // were given then, so it can go before they are read.
    QCoreApplication::installTranslator(&translator);
    sendLanguageChange();
    QCoreApplication::removeTranslator(&translator);

    EXPECT_EQ(page(), "pageIdentified");
    EXPECT_EQ(state(), State::SEARCHING_FOR_UPDATES);
    // The mark goes round the text with its %1 still in it and the name is put in afterwards. This
    // holds only if the window translates first and inserts the name second.
    EXPECT_EQ(
        text("labelDetectorIdentifiedCheckingForUpdates"),
        MarkingTranslator::marked("MainWindow", "%1 identified.\n\nChecking for updates...").arg("OMBREL"));
    EXPECT_EQ(text("labelConnectADetectorToCheckForUpdates"),
              MarkingTranslator::marked("MainWindow", "Connect a device to check for updates"));
}

// Whatever a catalogue writes, the failure page links to the maker's service page only.
class LinkChangingTranslator : public QTranslator {
public:
    QString translate(char const*, char const* source, char const*, int) const override
    {
        // One link is quoted and in lower case, the other has a capital HREF without quotes, so a
        // replacement that knows a single spelling fails.
        if (QString::fromUtf8(source).contains("service-support"))
            return "Contact <a href='https://elsewhere.example/'>us</a> or <A "
                   "HREF=javascript:run()>here</A>.";
        // A null string tells Qt that this translator has no entry, so the other texts stay as
        // they are in the source.
        return {};
    }
    // A translator that has loaded no file counts as empty by default, and Qt announces no
    // language change when an empty one is installed.
    bool isEmpty() const override { return false; }
};

TEST_F(Languages, FailurePageLinksToTheServicePageWhateverTheCatalogueSays)
{
    auto const link = QStringLiteral("href=\"%1\"").arg(fwup::SERVICE_SUPPORT_URL);
    EXPECT_TRUE(text("labelnstallFailedContactServiceCentre").contains(link));

    LinkChangingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    sendLanguageChange();
    QCoreApplication::removeTranslator(&translator);
    // Both targets are replaced and quoted, while the words and the capital A of the second tag
    // stay as the catalogue wrote them.
    EXPECT_EQ(text("labelnstallFailedContactServiceCentre"),
              QStringLiteral("Contact <a %1>us</a> or <A %1>here</A>.").arg(link));
}

// The shape of a character in the font a label writes it in.
QImage drawn(QFont font, QString const& text)
{
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    // The label's own size must not count, just the shapes. A text too wide for the picture is cut
    // in the same way in both pictures compared.
    font.setPixelSize(48);
    painter.setFont(font);
    painter.drawText(picture.rect(), Qt::AlignCenter, text);
    return picture;
}

TEST_F(Languages, EachScriptTakesTheShapesOfTheLanguage)
{
    // A default-constructed QLocale is the default of this moment, kept to be put back at the end.
    QLocale const before;
    auto* heading = label("labelConnectADetectorToCheckForUpdates");
    // Chinese and Japanese fonts draw this one code point differently, so a picture of it tells
    // which font was used.
    QString const bone = QString::fromUtf8("骨");
    QString const arabic = QString::fromUtf8("تثبيت");
    struct Case {
        char const* code;
        QStringList families;
        QString sample;
    };
    // Chinese comes a second time after Japanese and Korean, to show that going back to an earlier
    // language works as well as the first switch.
    for (auto const& c : {Case{"zh", {"Noto Sans CJK SC"}, bone}, Case{"ja", {"Noto Sans CJK JP"}, bone},
                          Case{"ko", {"Noto Sans CJK KR"}, bone}, Case{"zh", {"Noto Sans CJK SC"}, bone},
                          // The window's own Arabic font, whose heights give its lines their room.
                          Case{"ar", {"Noto Sans Arabic UI", "PT Sans"}, arabic}}) {
        QLocale::setDefault(QLocale(c.code));
        sendLanguageChange();
        heading->ensurePolished();
        EXPECT_EQ(heading->font().families(), c.families) << c.code;
        // The family names say what was asked for; the picture says what is really drawn.
        EXPECT_EQ(drawn(heading->font(), c.sample), drawn(QFont(c.families.first()), c.sample)) << c.code;
        expectDialogsWriteIn(c.families, c.code);
    }
    // Were neither font installed, both would fall back to the same shapes and the comparisons
    // above would prove nothing. This line fails then.
    EXPECT_NE(drawn(QFont("Noto Sans CJK SC"), bone), drawn(QFont("Noto Sans CJK JP"), bone));

    // These follow Arabic, so they also show that the fonts of another script do not linger.
    for (auto const* code : {"ru", "de"}) {
        QLocale::setDefault(QLocale(code));
        sendLanguageChange();
        heading->ensurePolished();
        EXPECT_EQ(heading->font().families(), QStringList{"PT Sans"}) << code;
        expectDialogsWriteIn({"PT Sans"}, code);
    }
    QLocale::setDefault(before);
}

TEST_F(Languages, ScreenshotModeFillsTheSampleValues)
{
    // The mode is set before the event, and the sample values are expected once the event has been
    // handled.
    window->setScreenshotMode(true);
    sendLanguageChange();
    EXPECT_EQ(text("dlAvailPageDlAndInstallButtonLabel"), "<b>DOWNLOAD AND INSTALL</b> (3.50MB)");
    EXPECT_EQ(text("restorePageGoButtonLabel"), "<b>DOWNLOAD AND INSTALL</b> (3.50MB)");
    EXPECT_EQ(text("downloadPageProgressLabel"), "Download progress (20%)");
    EXPECT_EQ(text("installPageProgressLabel"), "Installation progress (20%)");
    EXPECT_EQ(widget<QProgressBar>("installPageProgressBar")->value(), 20);
    // Filling the hidden pages must not move the window off the page it shows.
    EXPECT_EQ(page(), "pagePleaseConnect");

    // Pages the run has not built show a sample detector and its versions, and one restore heading.
    EXPECT_EQ(text("labelDetectorIdentifiedCheckingForUpdates"),
              "OMBREL identified.\n\nChecking for updates...");
    EXPECT_EQ(text("updatesAvailPageNewVersionLabel"), "New software version: 6.2.0");
    EXPECT_EQ(text("restorePageCurrentVersionLabel"), "Current software version: 6.1.0");
    // The restore page is not the current one, so isVisible() would be false for all its widgets.
    // isVisibleTo() asks whether a widget would show if its page did.
    auto* restorePage = widget("pageRestoreAPreviousVersion");
    EXPECT_TRUE(widget("labelRestoreAPreviousUpdateVersion")->isVisibleTo(restorePage));
    EXPECT_FALSE(widget("labelNoPreviousUpdateVersionsAvailable")->isVisibleTo(restorePage));
    EXPECT_FALSE(widget("restorePageCancelGoldButton")->isVisibleTo(restorePage));
    EXPECT_EQ(widget<QComboBox>("restorePageComboBox")->currentText(), "6.0.0");
}

TEST_F(Languages, ScreenshotModeLeavesWhatTheRunHasBuilt)
{
    // A pod at 5.0.0 differs from the sample's 6.1.0, so the two checks below tell a real value
    // from a sample: the page the run built keeps 5.0.0, the one it did not build gets 6.1.0.
    plugIn(control_pod({5, 0, 0}));
    poll();
    ASSERT_EQ(page(), "pageDetectorUpToDate");
    window->setScreenshotMode(true);
    sendLanguageChange();
    EXPECT_EQ(text("upToDatePageCurrentVersionLabel"), "Current software version: 5.0.0");
    EXPECT_EQ(text("updatesAvailPageCurrentVersionLabel"), "Current software version: 6.1.0");
}

TEST_F(Languages, ScreenshotsOfEveryPageGoToTheCurrentFolder)
{
    QTemporaryDir folder;
    auto const previous = QDir::currentPath();
    // If the folder cannot be entered the test ends here, before a picture lands in the folder the
    // tests were started from.
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    fwup::for_marketing_only___screen_shot_each_screen("en", window.get());
    QDir::setCurrent(previous);

    QStringList expected;
    // The number is padded to two digits, 0 giving cuu_en_00.png and 11 giving cuu_en_11.png. The
    // order by name, in which entryList returns the files, is then the order of the numbers.
    for (int index = 0; index < 12; ++index)
        expected << QStringLiteral("cuu_en_%1.png").arg(index, 2, 10, QChar('0'));
    EXPECT_EQ(QDir(folder.path()).entryList({"*"}, QDir::Files), expected);
    QImage const first(folder.filePath("cuu_en_00.png"));
    QImage const last(folder.filePath("cuu_en_11.png"));
    EXPECT_EQ(first.size(), QSize(960, 600));
    // Pictures of one and the same page would have passed the checks of names and size.
    EXPECT_NE(first, last);
    EXPECT_EQ(page(), "pageInstallationFailed");
}

} // namespace
} // namespace cvu::test

namespace cvu::test {
namespace {

// The restore page switched to a language at run time, and a window started in that language beside it.
class RestorePageOfALanguage : public MainWindowTest, public ::testing::WithParamInterface<std::string> {
public:
    RestorePageOfALanguage()
    {
        // Both firmwares are on offer before the device is plugged in, so a window finds them at
        // its first poll.
        offer({{UpgradeableComponent::CONTROL_POD_SOFTWARE, {6, 0, 12}},
               {UpgradeableComponent::WIRELESS_MODULE_SOFTWARE, {1, 4, 0}}});
        offer({{UpgradeableComponent::CONTROL_POD_SOFTWARE, {6, 2, 4}},
               {UpgradeableComponent::WIRELESS_MODULE_SOFTWARE, {1, 4, 8}}});
        plugIn();
    }

    QString code() const { return QString::fromStdString(GetParam()); }

    static void reachRestorePage(fwup::FirmwareUpdateStateMachine& machine, fwup::MainWindow& shown)
    {
        machine.poll();
        // The widget is looked up in the window passed in, because the fixture's helpers know just
        // the fixture's own window.
        QTest::mousePress(shown.findChild<QWidget*>("moreOptionsButtonLabel"), Qt::LeftButton);
        // No control shows a focus: only one of the two windows can.
        shown.setFocus();
        // Lets pending layout and focus changes finish before a picture is taken.
        QCoreApplication::processEvents();
    }

    // The list as it shows, closed and open.
    static std::pair<QImage, QImage> pictures(fwup::MainWindow& shown)
    {
        auto* list = shown.findChild<QComboBox*>("restorePageComboBox");
        QImage const closed = list->grab().toImage();
        list->showPopup();
        QCoreApplication::processEvents();
        // The open list is a window of its own and would not appear in a picture of the combo box.
        QImage const open = list->view()->window()->grab().toImage();
        list->hidePopup();
        return {closed, open};
    }

    CatalogueLanguage language;
};

// Room a list leaves between its frame and its text, and between its text and its arrow.
constexpr int LIST_TEXT_ROOM = 4;
// Both rooms are in logical pixels. This one is scaled by the picture's pixel ratio where it is
// used, as it is compared with columns of a picture: at a ratio of 2 the gap must be 24 columns.
constexpr int LIST_ARROW_ROOM = 12;

// The ink of an area, cut to where it is: the pixels that differ clearly from its background, its most
// common shade.
QImage ink(QImage const& picture, QRect const& area)
{
    // The background is found by counting, so a highlighted row works as well as a plain one. The
    // area must hold at least one pixel, or there is no shade to choose.
    std::map<int, int> shades;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++shades[qGray(picture.pixel(x, y))];
    auto const background = std::max_element(shades.begin(), shades.end(), [](auto const& a, auto const& b) {
                                return a.second < b.second;
                            })->first;
    QRect inked;
    // On a background of 255 a grey of 190 is ink (65 away) and one of 200 is not (55 away), which
    // leaves out faint edges.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (std::abs(qGray(picture.pixel(x, y)) - background) > 64)
                inked |= QRect(x, y, 1, 1);
    // Cutting to the ink drops its position, so rows compare equal wherever the text stands in
    // them. If nothing was inked the rectangle is still null, and copy() returns the whole
    // picture.
    return picture.copy(inked);
}

// The ink of each row of the open list.
std::vector<QImage> open_rows(QComboBox* list)
{
    list->showPopup();
    QCoreApplication::processEvents();
    auto* view = list->view();
    auto* popup = view->window();
    QImage const picture = popup->grab().toImage();
    auto const ratio = picture.devicePixelRatio();
    // Inside the list's frame.
    auto const inside = view->viewport()->rect().adjusted(1, 1, -1, -1);
    std::vector<QImage> rows;
    for (int index = 0; index < list->count(); ++index) {
        auto const row = view->visualRect(list->model()->index(index, 0)).intersected(inside);
        // The row is in the viewport's logical coordinates, the picture in the popup's device
        // pixels. At a ratio of 2 a row that starts at (1, 21) in the popup and measures 100 by 20
        // is read from (2, 42), 200 by 40.
        QRect const drawn(view->viewport()->mapTo(popup, row.topLeft()) * ratio, row.size() * ratio);
        rows.push_back(ink(picture, drawn));
    }
    list->hidePopup();
    return rows;
}

// The widest run of columns without ink between the first and the last inked column: the room between a
// closed list's text and its arrow.
int widest_gap(QImage const& picture)
{
    std::vector<bool> inked(picture.width());
    for (int x = 0; x < picture.width(); ++x)
        for (int y = 0; y < picture.height() && !inked[x]; ++y)
            inked[x] = qGray(picture.pixel(x, y)) < 128;
    int widest = 0;
    // -1 means that no ink has been met yet, so the margin before the first inked column is not
    // counted.
    int gap = -1;
    // A gap counts once another inked column closes it. With inked columns 2, 5 and 9 of 12 the
    // gaps are 2 and 3 and the result is 3; the two columns at the end are dropped. A picture
    // without ink gives 0.
    for (int x = 0; x < picture.width(); ++x) {
        if (inked[x]) {
            widest = std::max(widest, gap);
            gap = 0;
        } else if (gap >= 0) {
            ++gap;
        }
    }
    return widest;
}

// The list shows every version whole: beside its arrow, with room between them, and away from its frame while
// closed, and in each row of the open list as in a list three times as wide.
void expect_whole(QComboBox* list)
{
    auto const closed = list->grab().toImage();
    EXPECT_GE(widest_gap(closed), LIST_ARROW_ROOM * closed.devicePixelRatio()) << "the arrow meets the text";
    QStyleOptionComboBox option;
    option.initFrom(list);
    option.subControls = QStyle::SC_All;
    auto const field =
        list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list);
    // The room is measured on the side where the text begins. QRect::right() is the last column
    // inside, hence the 1: a width of 200 and a right edge of 193 leave 6.
    EXPECT_GE(list->isRightToLeft() ? list->width() - 1 - field.right() : field.left(), LIST_TEXT_ROOM);
    // Each version is checked, not just the current one, since the user may choose another.
    for (int index = 0; index < list->count(); ++index)
        EXPECT_LE(list->fontMetrics().horizontalAdvance(list->itemText(index)), field.width())
            << list->itemText(index).toStdString();

    auto const rows = open_rows(list);
    list->setMinimumWidth(3 * list->width());
    // Carries out the new layout now; otherwise the list would still have its old width below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Makes sure that the list really grew, as two equally narrow lists would be cut alike and
    // compare equal. With a size hint of 100 it must be at least 150 wide.
    ASSERT_GE(list->width(), 3 * list->minimumSizeHint().width() / 2);
    auto const wide = open_rows(list);
    list->setMinimumWidth(0);
    ASSERT_EQ(rows.size(), wide.size());
    for (std::size_t index = 0; index < rows.size(); ++index)
        EXPECT_TRUE(rows[index] == wide[index])
            << "cut in the open list: " << list->itemText(int(index)).toStdString();
}

TEST_P(RestorePageOfALanguage, LooksAfterASwitchAsAfterAStartInTheLanguage)
{
    reachRestorePage(*machine, *window);
    ASSERT_EQ(page(), "pageRestoreAPreviousVersion");
    // The page is already built in the earlier language here, so this is a true switch at run
    // time.
    language.use(code());
    QCoreApplication::processEvents();
    auto const switched = pictures(*window);

    // Made after the switch, so this window starts in the language. It shares the intake with the
    // first window but has a state machine of its own.
    fwup::FirmwareUpdateStateMachine startedMachine(intake);
    fwup::MainWindow started(startedMachine, intake);
    started.show();
    reachRestorePage(startedMachine, started);
    auto const fresh = pictures(started);

    auto* list = widget<QComboBox>("restorePageComboBox");
    auto* freshList = started.findChild<QComboBox*>("restorePageComboBox");
    // Sizes are compared before pixels, so a failure tells a different layout from a different
    // drawing.
    EXPECT_EQ(list->geometry(), freshList->geometry());
    EXPECT_EQ(list->view()->window()->size(), freshList->view()->window()->size());
    EXPECT_TRUE(switched.first == fresh.first) << "the closed list differs";
    EXPECT_TRUE(switched.second == fresh.second) << "the open list differs";
    EXPECT_TRUE(window->grab().toImage() == started.grab().toImage()) << "the page differs";
    // Comes last because it widens the list, which would spoil the comparisons above.
    expect_whole(list);
}

// Arabic adds the right-to-left layout, where the text begins on the other side.
INSTANTIATE_TEST_SUITE_P(Languages, RestorePageOfALanguage, ::testing::Values("ar", "ja", "de", "zh"),
                         [](auto const& info) { return info.param; });

} // namespace
} // namespace cvu::test
