/*
 * Sends keys to the real update window and checks where the focus goes, how it looks, what each
 * key does and what the accessibility interfaces report. Two tables hold the expectations: PAGES
 * pairs a way to reach a page with its Tab order, and EFFECTS pairs a control with its keys and
 * their outcome. press_cases() joins the two into one test per control and key, while the
 * KeyboardPages tests run over PAGES directly. Tests build on the Keyboard fixture, which first
 * makes the window active; a test then reaches a page, moves the focus and compares names, states
 * or pictures.
 */
#include "catalogue_language.h"
#include "focus_ring.h"
#include "fwup/ui/branding.h"
#include "fwup/ui/user_prompt_dialog.h"
#include "main_window_fixture.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QDesktopServices>
#include <QImage>
#include <QMenu>
#include <QSignalSpy>

#include <algorithm>
#include <cstdlib>

namespace cvu::test {
namespace {

// Takes the links the window opens in place of the system's browser.
class LinkCatcher : public QObject {
    Q_OBJECT

public:
    // The handler is process-wide state that holds a pointer to this object, so it must be removed
    // before the object dies; hence the pairing with the destructor.
    LinkCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
    ~LinkCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }

    // Invokable because QDesktopServices calls the handler by name through the meta-object.
    Q_INVOKABLE void open(QUrl const& url) { opened << url.toString(); }

    QStringList opened;
};

// The running window, active, with its languages, driven from the keyboard alone.
class Keyboard : public MainWindowTest {
public:
    // QApplication::focusWidget() is null while no window of the application is active, and key()
    // passes that pointer straight on. The wait is checked with EXPECT because an ASSERT returns
    // from its function, which a constructor does not allow.
    Keyboard()
    {
        fwup::add_translated_languages(*window);
        window->setLanguageFlagIcon(fwup::language_flag("en"));
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // Empty when nothing has the focus, and also when the focused widget has no object name.
    QString focused() const
    {
        auto* focus = QApplication::focusWidget();
        return focus ? focus->objectName() : QString();
    }

    // A key on the focused control; ACCESSIBLE_PRESS stands for assistive technology's Press action on it.
    void key(Qt::Key key)
    {
        if (key != ACCESSIBLE_PRESS) {
            QTest::keyClick(QApplication::focusWidget(), key);
            return;
        }
        // A missing action interface ends key() alone; the test goes on unless its caller checks
        // for fatal failures.
        auto* actions = QAccessible::queryAccessibleInterface(QApplication::focusWidget())->actionInterface();
        ASSERT_NE(actions, nullptr);
        actions->doAction(QAccessibleActionInterface::pressAction());
    }
    // A real key code borrowed as a marker, so that the press action fits into the same key lists
    // as the true keys. Qt::Key_Execute itself can therefore not be sent through key().
    static constexpr auto ACCESSIBLE_PRESS = Qt::Key_Execute;

    // The control as it shows in the window, over the window's background.
    QImage seen(QWidget* control) const
    {
        // Grabs from the window rather than from the control, so that the background behind a
        // transparent control is in the picture. The image is in device pixels, which is why later
        // code converts with devicePixelRatio().
        return window->grab(QRect(control->mapTo(window.get(), QPoint(0, 0)), control->size())).toImage();
    }

    // The controls the Tab key visits from the window until it comes round again, with their pictures.
    QStringList tabStops(std::map<QString, QImage>* pictures = nullptr)
    {
        QStringList stops;
        // Ends when the focus is back on the first stop, so that stop is not listed twice and
        // keeps the focus afterwards. With stops A, B and C the fourth Tab lands on A and the
        // result is A B C. The limit of 20 ends a chain that never returns to its first stop.
        for (int count = 0; count < 20; ++count) {
            key(Qt::Key_Tab);
            if (!stops.isEmpty() && focused() == stops.first())
                break;
            stops << focused();
            if (pictures)
                (*pictures)[focused()] = seen(QApplication::focusWidget());
        }
        return stops;
    }

    void tabTo(QString const& control)
    {
        // Sends no key if the control already has the focus. The assertion leaves just this
        // function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop the test as well.
        for (int count = 0; count < 20 && focused() != control; ++count)
            key(Qt::Key_Tab);
        ASSERT_EQ(focused().toStdString(), control.toStdString());
    }

    // From the updates-available page, or with nothing but the running firmware known, from the up-to-date
    // page.
    void reachRestorePage(bool withOffers)
    {
        // Offers come before plugIn() and poll(), so the firmware is known when the window looks
        // for it. 6.1.0 is the running version; 6.2.0 is what gives the restore page something to
        // list, and without it the page has no list to tab to.
        if (withOffers)
            offer(control_pod({6, 2, 0}));
        offer(control_pod({6, 1, 0}));
        plugIn();
        poll();
        press("moreOptionsButtonLabel");
        ASSERT_EQ(page(), "pageRestoreAPreviousVersion");
    }
};

void reach_download_available(Keyboard& t)
{
    // The locator is registered before the poll that should find its 7.0.0 download.
    auto remote = register_fake<FakeRemoteLocator>(fwup::global_remote_firmware_locator_registry());
    remote->nextDownloader = std::make_unique<FakeDownloader>(Version{7, 0, 0}, 3500000);
    t.plugIn();
    t.poll();
    // Retries while events are processed, since the page may appear after poll() has returned.
    QTRY_COMPARE(t.page(), QString("pageDownloadUpdateAvailable"));
}

void reach_failure(Keyboard& t)
{
    t.reachInstalling();
    // Signals are public in Qt, so the test can end the installation itself with the result it
    // wants.
    emit t.updater->finished(fwup::UpdaterStatus::FAILURE);
    ASSERT_EQ(t.page(), "pageInstallationFailed");
}

struct PageCase {
    // Becomes part of the gtest test names, so it must be unique and made of letters, digits and
    // underscores.
    char const* name;
    std::function<void(Keyboard&)> reach;
    // Object names in Tab order, starting with the control that follows the window itself. The
    // list must be complete, because the tests compare the whole sequence.
    QStringList stops;
};

// Constants at namespace scope are initialised from top to bottom, so these two must stay above
// PAGES, which copies them.
QStringList const BOTTOM_ROW = {"aboutButtonLabel", "languageLabel"};
QStringList const BOTTOM_ROW_WITH_MORE = BOTTOM_ROW + QStringList{"moreOptionsButtonLabel"};

// The order matters to press_cases(), which presses a shared control on the first page that lists
// it: aboutButtonLabel on "searching", moreOptionsButtonLabel on "upToDate".
std::vector<PageCase> const PAGES = {
    {"searching", [](Keyboard&) {}, BOTTOM_ROW},
    {"upToDate",
     [](Keyboard& t) {
         t.plugIn();
         t.poll();
     },
     QStringList{"upToDatePageQuitButton"} + BOTTOM_ROW_WITH_MORE},
    {"updatesAvailable", [](Keyboard& t) { t.reachUpdatesAvailable(); },
     QStringList{"updatesAvailPageInstallButton", "updatesAvailPageQuitButton"} + BOTTOM_ROW_WITH_MORE},
    {"downloadAvailable", reach_download_available,
     QStringList{"dlAvailPageDlAndInstallButtonLabel", "dlAvailPageQuitButton"} + BOTTOM_ROW_WITH_MORE},
    {"restore", [](Keyboard& t) { t.reachRestorePage(true); },
     QStringList{"restorePageComboBox", "restorePageGoButtonLabel", "restorePageCancelButton"} +
         BOTTOM_ROW_WITH_MORE},
    {"restoreNothing", [](Keyboard& t) { t.reachRestorePage(false); },
     QStringList{"restorePageCancelGoldButton"} + BOTTOM_ROW_WITH_MORE},
    {"installing", [](Keyboard& t) { t.reachInstalling(); }, BOTTOM_ROW},
    {"succeeded",
     [](Keyboard& t) {
         t.reachInstalling();
         emit t.updater->finished(fwup::UpdaterStatus::SUCCESS);
     },
     QStringList{"installCompletePageQuitButton"} + BOTTOM_ROW},
    {"failed", reach_failure,
     QStringList{"installFailedTryAgainButton", "installFailedQuitButton",
                 "labelnstallFailedContactServiceCentre"} +
         BOTTOM_ROW},
};

// Found by gtest through the argument's namespace; without it a failing case would be printed as
// raw bytes.
void PrintTo(PageCase const& c, std::ostream* out)
{
    *out << c.name;
}

class KeyboardPages : public Keyboard, public ::testing::WithParamInterface<PageCase> {};

TEST_P(KeyboardPages, TabVisitsEachControlInReadingOrderAndShowsWhereItIs)
{
    GetParam().reach(*this);
    // As for a user who comes to the page with the window focused; a mouse click may have focused a control.
    window->setFocus();
    // With the focus on the window itself, the first Tab must land on the first expected stop.
    ASSERT_EQ(focused().toStdString(), "MainWindow");
    // Unfocused, as the window shows them before the user moves the focus.
    std::map<QString, QImage> unfocused;
    // Taken before the first Tab, as these pictures are the baseline for the comparisons below.
    for (auto const& name : GetParam().stops)
        unfocused[name] = seen(widget(name));

    std::map<QString, QImage> focusedPictures;
    // Comparing the joined names checks order, missing stops and extra stops at once.
    EXPECT_EQ(tabStops(&focusedPictures).join(' ').toStdString(), GetParam().stops.join(' ').toStdString());
    for (auto const& [name, picture] : focusedPictures) {
        EXPECT_TRUE(shows_focus(picture, unfocused[name])) << name.toStdString() << " shows no focus";
        // The link rings its own words, not the paragraph's edge (a test of its own).
        if (name != "labelnstallFailedContactServiceCentre") {
            EXPECT_EQ(marks_inside_the_ring(picture, unfocused[name]), 0)
                << name.toStdString() << " shows more than one ring";
        }
    }

    // Back-tab goes the other way.
    QStringList back;
    // tabStops() has left the focus on the first stop, so the first Backtab wraps to the last one.
    // For aboutButtonLabel and languageLabel the focus goes to languageLabel, then
    // aboutButtonLabel, and prepending restores the forward order.
    for (int count = 0; count < GetParam().stops.size(); ++count) {
        key(Qt::Key_Backtab);
        back.prepend(focused());
    }
    EXPECT_EQ(back.join(' ').toStdString(), GetParam().stops.join(' ').toStdString());
}

INSTANTIATE_TEST_SUITE_P(Pages, KeyboardPages, ::testing::ValuesIn(PAGES),
                         [](auto const& info) { return std::string(info.param.name); });

// One control pressed with one key, and what the user then sees.
struct PressCase {
    std::string name;
    std::function<void(Keyboard&)> reach;
    QString control;
    Qt::Key key;
    // Sends the key as well as checking the outcome, so the test body has only to bring the focus
    // to the control.
    std::function<void(Keyboard&)> press;
};

void PrintTo(PressCase const& c, std::ostream* out)
{
    *out << c.name;
}

void expect_modal(Keyboard& t, Qt::Key key, char const* className)
{
    QString opened;
    // Set up before the key, because an opened modal can hold key() until it is closed. The
    // callback writes to a local by reference, so it has to run before this function returns.
    Keyboard::onNextModal([&](QWidget* modal) { opened = modal ? modal->metaObject()->className() : ""; });
    t.key(key);
    EXPECT_EQ(opened, className);
}

std::function<void(Keyboard&)> expect_state(MainWindowTest::State state)
{
    return [state](Keyboard& t) {
        EXPECT_EQ(t.state(), state);
    };
}

// The returned check keeps just the pointer, so the page name must outlive it, as a string literal
// does.
std::function<void(Keyboard&)> expect_page(char const* page)
{
    return [page](Keyboard& t) {
        EXPECT_EQ(t.page(), page);
    };
}

void expect_closed(Keyboard& t)
{
    EXPECT_FALSE(t.window->isVisible());
}

// What pressing each control does, after the key.
struct Effect {
    char const* control;
    std::vector<Qt::Key> keys;
    // Receives the key instead of running after it, since some checks must be in place before the
    // key is sent.
    std::function<void(Keyboard&, Qt::Key)> press;
};

// Suits effects that can be seen as soon as key() returns. Modals and links need something set up
// first and so have functions of their own.
std::function<void(Keyboard&, Qt::Key)> then(std::function<void(Keyboard&)> check)
{
    return [check = std::move(check)](Keyboard& t, Qt::Key key) {
        t.key(key);
        check(t);
    };
}

// Qt tells the main Return key from the keypad's Enter, so both are listed.
std::vector<Qt::Key> const BUTTON_KEYS = {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter};
// A label that acts as a button is pressed by assistive technology too; Qt's own buttons are Qt's to test.
std::vector<Qt::Key> const LABEL_BUTTON_KEYS = {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter,
                                                Keyboard::ACCESSIBLE_PRESS};

// Looked up by object name, first match wins, so each name in PAGES needs one entry here. Some
// outcomes depend on how the page was reached: restorePageCancelButton is pressed with 6.2.0 on
// offer and returns to the updates page, while restorePageCancelGoldButton returns to the
// up-to-date page.
std::vector<Effect> const EFFECTS = {
    {"aboutButtonLabel", LABEL_BUTTON_KEYS,
     [](Keyboard& t, Qt::Key key) {
         expect_modal(t, key, "AboutDialog");
     }},
    {"languageLabel", LABEL_BUTTON_KEYS,
     [](Keyboard& t, Qt::Key key) {
         expect_modal(t, key, "QMenu");
     }},
    {"moreOptionsButtonLabel", LABEL_BUTTON_KEYS, then(expect_page("pageRestoreAPreviousVersion"))},
    {"upToDatePageQuitButton", BUTTON_KEYS, then(expect_closed)},
    {"updatesAvailPageInstallButton", BUTTON_KEYS,
     then(expect_state(MainWindowTest::State::EXTRACTING_FIRMWARE))},
    {"updatesAvailPageQuitButton", BUTTON_KEYS, then(expect_closed)},
    {"dlAvailPageDlAndInstallButtonLabel", LABEL_BUTTON_KEYS,
     then(expect_state(MainWindowTest::State::DOWNLOADING_FIRMWARE))},
    {"dlAvailPageQuitButton", BUTTON_KEYS, then(expect_closed)},
    {"restorePageComboBox", {Qt::Key_Space, Keyboard::ACCESSIBLE_PRESS}, then([](Keyboard& t) {
         // The view is visible while the popup is open. It is closed again so that no popup is
         // left over when the test ends.
         auto* list = t.widget<QComboBox>("restorePageComboBox");
         EXPECT_TRUE(list->view()->isVisible());
         list->hidePopup();
     })},
    {"restorePageGoButtonLabel", LABEL_BUTTON_KEYS,
     then(expect_state(MainWindowTest::State::EXTRACTING_FIRMWARE))},
    {"restorePageCancelButton", BUTTON_KEYS, then(expect_page("pageUpdatesAvailable"))},
    {"restorePageCancelGoldButton", BUTTON_KEYS, then(expect_page("pageDetectorUpToDate"))},
    {"installCompletePageQuitButton", BUTTON_KEYS, then(expect_closed)},
    {"labelnstallFailedContactServiceCentre",
     {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Keyboard::ACCESSIBLE_PRESS},
     [](Keyboard& t, Qt::Key key) {
         // Must exist before the key, or the link would go to the system's browser. Comparing the
         // whole list also catches a link that opens twice.
         LinkCatcher links;
         t.key(key);
         EXPECT_EQ(links.opened, QStringList{fwup::SERVICE_SUPPORT_URL});
     }},
    {"installFailedTryAgainButton", BUTTON_KEYS,
     then(expect_state(MainWindowTest::State::SEARCHING_FOR_DETECTOR))},
    {"installFailedQuitButton", BUTTON_KEYS, then(expect_closed)},
};

std::string key_name(Qt::Key key)
{
    switch (key) {
    case Qt::Key_Space:
        return "Space";
    case Qt::Key_Return:
        return "Return";
    case Keyboard::ACCESSIBLE_PRESS:
        return "PressAction";
    // A further key in the tables needs a case of its own: here it would be named Enter too, and
    // gtest rejects duplicate test names.
    default:
        return "Enter";
    }
}

// Each control of each page with each key that presses it; the bottom row's controls on one page each.
std::vector<PressCase> press_cases()
{
    // The first page gives four cases each for aboutButtonLabel and languageLabel. The second
    // skips those two and adds three for its quit button and four for moreOptionsButtonLabel,
    // making 15 so far.
    std::vector<PressCase> cases;
    QStringList pressed;
    for (auto const& page : PAGES)
        for (auto const& control : page.stops) {
            if (pressed.contains(control))
                continue;
            // Marked before the lookup, so a control without an effect is reported once rather
            // than for every page that has it.
            pressed << control;
            auto const effect = std::find_if(EFFECTS.cbegin(), EFFECTS.cend(),
                                             [&](Effect const& e) { return control == e.control; });
            // Reported as a failure, so a control added to PAGES without an effect does not go
            // untested unnoticed.
            if (effect == EFFECTS.cend()) {
                ADD_FAILURE() << "nothing known of pressing " << control.toStdString();
                continue;
            }
            // The closure copies the effect and the key, because it runs long after this loop has
            // ended.
            for (auto const key : effect->keys)
                cases.push_back({std::string(page.name) + "_" + control.toStdString() + "_" + key_name(key),
                                 page.reach, control, key, [press = effect->press, key](Keyboard& t) {
                                     press(t, key);
                                 }});
        }
    return cases;
}

class KeyboardPresses : public Keyboard, public ::testing::WithParamInterface<PressCase> {};

TEST_P(KeyboardPresses, PressTheFocusedControl)
{
    GetParam().reach(*this);
    ASSERT_NO_FATAL_FAILURE(tabTo(GetParam().control));
    GetParam().press(*this);
}

INSTANTIATE_TEST_SUITE_P(Controls, KeyboardPresses, ::testing::ValuesIn(press_cases()),
                         [](auto const& info) { return info.param.name; });

TEST_F(Keyboard, AHeldKeyPressesALabelButtonOnce)
{
    reach_download_available(*this);
    ASSERT_NO_FATAL_FAILURE(tabTo("dlAvailPageDlAndInstallButtonLabel"));
    // The last argument marks the event as an auto-repeat, which QTest::keyClick does not do. Only
    // the repeat is sent, so a state still waiting for a selection shows that the repeat by itself
    // pressed nothing.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    QCoreApplication::sendEvent(QApplication::focusWidget(), &repeat);
    EXPECT_EQ(state(), State::AWAIT_FIRMWARE_SELECTION);
}

TEST_F(Keyboard, APageThatTakesTheFocusedControlAwayGivesTheFocusToNoControl)
{
    // Pressed from the keyboard or clicked, INSTALL leaves with its page; the next page shows no focus
    // that nobody gave, and Tab starts from its first control.
    reachUpdatesAvailable();
    ASSERT_NO_FATAL_FAILURE(tabTo("updatesAvailPageInstallButton"));
    key(Qt::Key_Space);
    // The key starts the extraction; this poll takes the window on to installing.
    poll();
    ASSERT_EQ(state(), State::INSTALLING_FIRMWARE);
    emit updater->finished(fwup::UpdaterStatus::FAILURE);
    ASSERT_EQ(page(), "pageInstallationFailed");
    EXPECT_EQ(QApplication::focusWidget(), window.get());
    key(Qt::Key_Tab);
    EXPECT_EQ(focused(), "installFailedTryAgainButton");
}

// The controls of the window, on every page.
QWidgetList controls(QWidget* window)
{
    QWidgetList found;
    // Finds descendants of hidden pages too. The policy is tested as a bit, so StrongFocus, which
    // includes TabFocus, passes and ClickFocus does not. The type test leaves out other focusable
    // widgets, such as item views.
    for (auto* widget : window->findChildren<QWidget*>())
        if ((widget->focusPolicy() & Qt::TabFocus) &&
            (qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget) ||
             qobject_cast<QComboBox*>(widget)))
            found << widget;
    return found;
}

TEST_F(Keyboard, EveryControlHasANameAndIconOnlyOnesATooltipInEveryLanguage)
{
    // Process-wide, so it is cleared again at the end for the tests that follow.
    QGuiApplication::setApplicationDisplayName("Corvane Update Utility");
    reach_download_available(*this);
    CatalogueLanguage language;
    // Filled during the "en" pass and read in the others, so English has to come before the
    // languages compared with it.
    std::map<QString, QString> english;
    for (auto const& translation : fwup::TRANSLATIONS) {
        auto const code = QString::fromLatin1(translation.code);
        SCOPED_TRACE(code.toStdString());
        language.use(code);
        QStringList names;
        for (auto* control : controls(window.get())) {
            auto const name = QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name);
            // Controls on pages not currently shown are excused here; the icon-only ones are still
            // checked below.
            if (control->isVisibleTo(window.get())) {
                EXPECT_FALSE(name.isEmpty()) << control->objectName().toStdString();
            }
            // Labels and buttons both have a "text" property, so one lookup serves for both. A
            // combo box has none and would pass for icon-only, hence the separate test.
            if (!control->property("text").toString().isEmpty() || qobject_cast<QComboBox*>(control))
                continue;
            names << control->objectName();
            EXPECT_FALSE(name.isEmpty()) << control->objectName().toStdString();
            EXPECT_EQ(control->toolTip(), name) << control->objectName().toStdString();
            if (code == "en")
                english[control->objectName()] = name;
            else
                EXPECT_NE(name, english[control->objectName()]) << control->objectName().toStdString();
        }
        // Sorted because findChildren() follows the object tree. The fixed list then shows that
        // the checks above met exactly the expected icon-only controls.
        names.sort();
        EXPECT_EQ(names.join(' ').toStdString(), "aboutButtonLabel languageLabel moreOptionsButtonLabel");
    }
    QGuiApplication::setApplicationDisplayName({});
}

// ---- Assistive technology ------------------------------------------------------------------------------

QAccessibleInterface* accessible(QWidget* widget)
{
    // Qt caches the interface and owns it; callers must not delete it.
    return QAccessible::queryAccessibleInterface(widget);
}

// The names of the items that a list offers assistive technology.
QStringList exposed_items(QComboBox* list)
{
    QStringList names;
    // The first child of a combo box's interface is its item view, whose children are the entries.
    // Without a view the result is empty.
    auto* view = accessible(list)->child(0);
    for (int index = 0; view != nullptr && index < view->childCount(); ++index)
        names << view->child(index)->text(QAccessible::Name);
    return names;
}

QStringList const FORM_SAMPLE_ITEMS = {"123 453-7-8-8 | July 2018", "123.456.7.66 | Jan 2018 (34 MB)",
                                       "123.456.789 | Dec 2017 (31MB)", "123.4555.14 | July 2018 (40 MB)"};

TEST_P(KeyboardPages, AssistiveTechnologyMeetsEachControlAsWhatItDoes)
{
    QGuiApplication::setApplicationDisplayName("Corvane Update Utility");
    GetParam().reach(*this);
    for (auto const& name : GetParam().stops) {
        SCOPED_TRACE(name.toStdString());
        auto* control = accessible(widget(name));
        // A plain QLabel reports itself as static text, so the labels that act as buttons must
        // present a different role to pass.
        auto const role = name == "labelnstallFailedContactServiceCentre" ? QAccessible::Link
                          : name == "restorePageComboBox"                 ? QAccessible::ComboBox
                                                                          : QAccessible::Button;
        EXPECT_EQ(control->role(), role);
        ASSERT_NE(control->actionInterface(), nullptr);
        EXPECT_TRUE(
            control->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        EXPECT_FALSE(control->state().invisible);
        EXPECT_TRUE(control->state().focusable);
        EXPECT_FALSE(control->text(QAccessible::Name).isEmpty());
        EXPECT_FALSE(control->text(QAccessible::Name).contains('<')) << "markup in the name";
    }
    // What the logos show, the detector's among them.
    EXPECT_EQ(accessible(widget("mainLogoLabel"))->text(QAccessible::Name), "Ombrel");
    EXPECT_EQ(accessible(widget("corvaneLogoLabel"))->text(QAccessible::Name), "Corvane");
    // The form's sample versions are no firmware.
    auto const items = exposed_items(widget<QComboBox>("restorePageComboBox"));
    for (auto const& sample : FORM_SAMPLE_ITEMS)
        EXPECT_FALSE(items.contains(sample)) << sample.toStdString();
    QGuiApplication::setApplicationDisplayName({});
}

TEST_F(Keyboard, TheLinkAndTheListAreNamedByWhatTheySay)
{
    reach_failure(*this);
    auto* link = accessible(widget("labelnstallFailedContactServiceCentre"));
    EXPECT_EQ(link->text(QAccessible::Name), "Corvane service centre");
    EXPECT_EQ(link->text(QAccessible::Description),
              "The update has not been installed.\nTry again, or contact a Corvane service centre for "
              "assistance.");
    QTest::mouseClick(widget("installFailedTryAgainButton"), Qt::LeftButton);
    // Clears what the first half offered and unplugs the detector, so that the list checked at the
    // end holds just what reachRestorePage() offers.
    catalog.files.clear();
    unplug();
    poll();

    reachRestorePage(true);
    auto const labels = accessible(widget("restorePageComboBox"))->relations(QAccessible::Label);
    // Exactly one label, which also makes front() valid below.
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.front().first->text(QAccessible::Name), "Restore a previous update version.");
    // 6.1.0 was offered as well, but it is the running version and is not listed.
    EXPECT_EQ(exposed_items(widget<QComboBox>("restorePageComboBox")), QStringList{"6.2.0"});
}

// ---- The failure page's link ---------------------------------------------------------------------------

// Where the picture shows the link's red words.
QRect red_ink(QImage const& picture)
{
    // Starts as a null rectangle, which a union ignores, and grows to the bounds of all red
    // pixels. Red at (10, 5) and (40, 12) gives x 10 to 40 and y 5 to 12, 31 by 8 device pixels.
    // With no red it stays empty.
    QRect found;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            auto const pixel = picture.pixel(x, y);
            if (qRed(pixel) > 180 && qGreen(pixel) < 90 && qBlue(pixel) < 90)
                found |= QRect(x, y, 1, 1);
        }
    return found;
}

TEST_F(Keyboard, TheFocusRingsTheFailurePagesLinkAlone)
{
    reach_failure(*this);
    auto* paragraph = label("labelnstallFailedContactServiceCentre");
    // Keeps the link unfocused for the first picture.
    window->setFocus();
    QImage const unfocused = seen(paragraph);
    ASSERT_NO_FATAL_FAILURE(tabTo("labelnstallFailedContactServiceCentre"));
    QImage const focused = seen(paragraph);

    // Bounds of all pixels that the focus changed. Each mark is one pixel in size because a union
    // ignores empty rectangles. The bounds are in device pixels, so the font height is scaled
    // below: a line spacing of 20 at ratio 2 limits the ring to less than 80.
    QRect ring;
    for (auto const& mark : focus_marks(focused, unfocused))
        ring |= QRect(mark, QSize(1, 1));
    ASSERT_FALSE(ring.isEmpty());
    auto const link = red_ink(unfocused);
    EXPECT_TRUE(ring.contains(link)) << "the ring leaves the link's words out";
    // One line, not the paragraph of two.
    EXPECT_LT(ring.height(), 2 * paragraph->fontMetrics().lineSpacing() * focused.devicePixelRatio());
    // A ring around the whole paragraph would span the picture's width and fail here.
    EXPECT_LT(ring.width(), focused.width() / 2);
}

TEST_F(Keyboard, TheLinkOpensFromTheMouseAsFromTheKeyboardAndSaysWhenItCannot)
{
    reach_failure(*this);
    auto* paragraph = label("labelnstallFailedContactServiceCentre");
    auto const picture = seen(paragraph);
    auto const link = red_ink(picture);
    ASSERT_FALSE(link.isEmpty());
    {
        // The inner scope ends this handler before NoBrowser registers its own. Unsetting works by
        // scheme, so a later destructor would remove the other object's handler.
        LinkCatcher links;
        // The link was found in device pixels but the click needs widget coordinates: a centre of
        // (120, 30) at ratio 2 becomes (60, 15).
        QTest::mouseClick(paragraph, Qt::LeftButton, Qt::NoModifier,
                          (QPointF(link.center()) / picture.devicePixelRatio()).toPoint());
        EXPECT_EQ(links.opened, QStringList{fwup::SERVICE_SUPPORT_URL});
    }

    // A system that has no way to open the page: the user learns so, and where it is.
    struct NoBrowser : QObject {
        // The name matches no method, so the call through the meta-object fails and openUrl()
        // returns false.
        NoBrowser() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "noSuchMethod"); }
        ~NoBrowser() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    } noBrowser;
    ASSERT_NO_FATAL_FAILURE(tabTo("labelnstallFailedContactServiceCentre"));
    key(Qt::Key_Return);
    auto const prompts = window->findChildren<fwup::UserPromptDialog*>();
    // Exactly one, so the earlier click that did open the link left no prompt behind.
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_TRUE(prompts.front()->isVisible());
    auto const text = prompts.front()->findChild<QLabel*>("userPromptLabel")->text();
    EXPECT_TRUE(text.startsWith("The page of the Corvane service centre could not be opened."))
        << text.toStdString();
    EXPECT_TRUE(text.contains(fwup::SERVICE_SUPPORT_URL)) << text.toStdString();
}

// ---- The language menu ---------------------------------------------------------------------------------

TEST_F(Keyboard, TheLanguageMenuOpensOnTheCurrentLanguageAndSpaceOrEnterChoose)
{
    CatalogueLanguage language;
    language.use("de");
    QSignalSpy requests(window.get(), &fwup::MainWindow::languageChangeRequested);
    struct Case {
        // Opens the menu from the label; the keys that follow go to the open menu.
        Qt::Key open;
        std::vector<Qt::Key> keys;
        char const* chosen;
    };
    for (auto const& c :
         {Case{Qt::Key_Space, {Qt::Key_Space}, "de"}, Case{Qt::Key_Return, {Qt::Key_Return}, "de"},
          Case{Qt::Key_Enter, {Qt::Key_Down, Qt::Key_Space}, "es"}}) {
        // The offscreen platform gives the closed menu's focus back to nobody.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_NO_FATAL_FAILURE(tabTo("languageLabel"));
        QString highlighted;
        // Queued before the key because the menu runs its own event loop and key() returns only
        // once it closes. The timer fires inside that loop and works the menu.
        QTimer::singleShot(0, qApp, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            // Read before the keys are sent, since they can move the highlight.
            highlighted = menu->activeAction() ? menu->activeAction()->data().toString() : QString();
            for (auto const k : c.keys)
                QTest::keyClick(menu, k);
            // Closes a menu that the keys left open; otherwise key() would never return and the
            // test would hang.
            if (QApplication::activePopupWidget() == menu)
                menu->close();
        });
        // The spy outlives each round, so earlier requests must not count.
        requests.clear();
        key(c.open);
        // "de" in every round, the third included, because nothing here acts on the requests.
        // There Down moves one entry from "de" to "es" before Space chooses.
        EXPECT_EQ(highlighted, "de");
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests.front().front().toString(), c.chosen);
    }
}

} // namespace
} // namespace cvu::test

#include "main_window_keyboard_tests.moc"
