#include "catalogue_language.h"
#include "fwup/ui/branding.h"
#include "main_window_fixture.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QDesktopServices>
#include <QImage>
#include <QMenu>

#include <algorithm>
#include <cstdlib>

namespace cvu::test {
namespace {

// Takes the links the window opens in place of the system's browser.
class LinkCatcher : public QObject {
    Q_OBJECT

public:
    LinkCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
    ~LinkCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }

    Q_INVOKABLE void open(QUrl const& url) { opened << url.toString(); }

    QStringList opened;
};

// The running window, active, with its languages, driven from the keyboard alone.
class Keyboard : public MainWindowTest {
public:
    Keyboard()
    {
        fwup::add_translated_languages(*window);
        window->setLanguageFlagIcon(fwup::language_flag("en"));
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    QString focused() const
    {
        auto* focus = QApplication::focusWidget();
        return focus ? focus->objectName() : QString();
    }

    void key(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }

    // The control as it shows in the window, over the window's background.
    QImage seen(QWidget* control) const
    {
        return window->grab(QRect(control->mapTo(window.get(), QPoint(0, 0)), control->size())).toImage();
    }

    // The controls the Tab key visits from the window until it comes round again, with their pictures.
    QStringList tabStops(std::map<QString, QImage>* pictures = nullptr)
    {
        QStringList stops;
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
        for (int count = 0; count < 20 && focused() != control; ++count)
            key(Qt::Key_Tab);
        ASSERT_EQ(focused().toStdString(), control.toStdString());
    }

    // From the updates-available page, or with nothing but the running firmware known, from the up-to-date
    // page.
    void reachRestorePage(bool withOffers)
    {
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
    auto remote = register_fake<FakeRemoteLocator>(fwup::global_remote_firmware_locator_registry());
    remote->nextDownloader = std::make_unique<FakeDownloader>(Version{7, 0, 0}, 3500000);
    t.plugIn();
    t.poll();
    QTRY_COMPARE(t.page(), QString("pageDownloadUpdateAvailable"));
}

void reach_failure(Keyboard& t)
{
    t.reachInstalling();
    emit t.updater->finished(fwup::UpdaterStatus::FAILURE);
    ASSERT_EQ(t.page(), "pageInstallationFailed");
}

struct PageCase {
    char const* name;
    std::function<void(Keyboard&)> reach;
    QStringList stops;
};

QStringList const BOTTOM_ROW = {"aboutButtonLabel", "languageLabel"};
QStringList const BOTTOM_ROW_WITH_MORE = BOTTOM_ROW + QStringList{"moreOptionsButtonLabel"};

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
     QStringList{"labelnstallFailedContactServiceCentre", "installFailedTryAgainButton",
                 "installFailedQuitButton"} +
         BOTTOM_ROW},
};

// Whether a person sees the focus: a ring or mark of clearly changed pixels at least as long as one side of
// the control, not a faint tint.
bool shows_focus(QImage const& focused, QImage const& unfocused)
{
    constexpr int clearly = 64;
    int changed = 0;
    for (int y = 0; y < focused.height(); ++y)
        for (int x = 0; x < focused.width(); ++x) {
            auto const a = focused.pixel(x, y);
            auto const b = unfocused.pixel(x, y);
            changed += std::abs(qRed(a) - qRed(b)) > clearly || std::abs(qGreen(a) - qGreen(b)) > clearly ||
                       std::abs(qBlue(a) - qBlue(b)) > clearly;
        }
    return changed >= std::min(focused.width(), focused.height());
}

class KeyboardPages : public Keyboard, public ::testing::WithParamInterface<PageCase> {};

TEST_P(KeyboardPages, TabVisitsEachControlInReadingOrderAndShowsWhereItIs)
{
    GetParam().reach(*this);
    // As for a user who comes to the page with the window focused; a mouse click may have focused a control.
    window->setFocus();
    ASSERT_EQ(focused().toStdString(), "MainWindow");
    // Unfocused, as the window shows them before the user moves the focus.
    std::map<QString, QImage> unfocused;
    for (auto const& name : GetParam().stops)
        unfocused[name] = seen(widget(name));

    std::map<QString, QImage> focusedPictures;
    EXPECT_EQ(tabStops(&focusedPictures).join(' ').toStdString(), GetParam().stops.join(' ').toStdString());
    for (auto const& [name, picture] : focusedPictures)
        EXPECT_TRUE(shows_focus(picture, unfocused[name])) << name.toStdString() << " shows no focus";

    // Back-tab goes the other way.
    QStringList back;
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
    std::function<void(Keyboard&)> press;
};

void PrintTo(PressCase const& c, std::ostream* out)
{
    *out << c.name;
}

void expect_modal(Keyboard& t, Qt::Key key, char const* className)
{
    QString opened;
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
    std::function<void(Keyboard&, Qt::Key)> press;
};

std::function<void(Keyboard&, Qt::Key)> then(std::function<void(Keyboard&)> check)
{
    return [check = std::move(check)](Keyboard& t, Qt::Key key) {
        t.key(key);
        check(t);
    };
}

std::vector<Qt::Key> const BUTTON_KEYS = {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter};

std::vector<Effect> const EFFECTS = {
    {"aboutButtonLabel", BUTTON_KEYS,
     [](Keyboard& t, Qt::Key key) {
         expect_modal(t, key, "AboutDialog");
     }},
    {"languageLabel", BUTTON_KEYS,
     [](Keyboard& t, Qt::Key key) {
         expect_modal(t, key, "QMenu");
     }},
    {"moreOptionsButtonLabel", BUTTON_KEYS, then(expect_page("pageRestoreAPreviousVersion"))},
    {"upToDatePageQuitButton", BUTTON_KEYS, then(expect_closed)},
    {"updatesAvailPageInstallButton", BUTTON_KEYS,
     then(expect_state(MainWindowTest::State::EXTRACTING_FIRMWARE))},
    {"updatesAvailPageQuitButton", BUTTON_KEYS, then(expect_closed)},
    {"dlAvailPageDlAndInstallButtonLabel", BUTTON_KEYS,
     then(expect_state(MainWindowTest::State::DOWNLOADING_FIRMWARE))},
    {"dlAvailPageQuitButton", BUTTON_KEYS, then(expect_closed)},
    {"restorePageComboBox", {Qt::Key_Space}, then([](Keyboard& t) {
         auto* list = t.widget<QComboBox>("restorePageComboBox");
         EXPECT_TRUE(list->view()->isVisible());
         list->hidePopup();
     })},
    {"restorePageGoButtonLabel", BUTTON_KEYS, then(expect_state(MainWindowTest::State::EXTRACTING_FIRMWARE))},
    {"restorePageCancelButton", BUTTON_KEYS, then(expect_page("pageUpdatesAvailable"))},
    {"restorePageCancelGoldButton", BUTTON_KEYS, then(expect_page("pageDetectorUpToDate"))},
    {"installCompletePageQuitButton", BUTTON_KEYS, then(expect_closed)},
    {"labelnstallFailedContactServiceCentre",
     {Qt::Key_Return},
     [](Keyboard& t, Qt::Key key) {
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
    default:
        return "Enter";
    }
}

// Each control of each page with each key that presses it; the bottom row's controls on one page each.
std::vector<PressCase> press_cases()
{
    std::vector<PressCase> cases;
    QStringList pressed;
    for (auto const& page : PAGES)
        for (auto const& control : page.stops) {
            if (pressed.contains(control))
                continue;
            pressed << control;
            auto const effect = std::find_if(EFFECTS.cbegin(), EFFECTS.cend(),
                                             [&](Effect const& e) { return control == e.control; });
            if (effect == EFFECTS.cend()) {
                ADD_FAILURE() << "nothing known of pressing " << control.toStdString();
                continue;
            }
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
    poll();
    ASSERT_EQ(state(), State::INSTALLING_FIRMWARE);
    emit updater->finished(fwup::UpdaterStatus::FAILURE);
    ASSERT_EQ(page(), "pageInstallationFailed");
    EXPECT_EQ(QApplication::focusWidget(), window.get());
    key(Qt::Key_Tab);
    EXPECT_EQ(focused(), "labelnstallFailedContactServiceCentre");
}

// The controls of the window, on every page.
QWidgetList controls(QWidget* window)
{
    QWidgetList found;
    for (auto* widget : window->findChildren<QWidget*>())
        if ((widget->focusPolicy() & Qt::TabFocus) &&
            (qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget) ||
             qobject_cast<QComboBox*>(widget)))
            found << widget;
    return found;
}

TEST_F(Keyboard, EveryControlHasANameAndIconOnlyOnesATooltipInEveryLanguage)
{
    QGuiApplication::setApplicationDisplayName("Corvane Update Utility");
    reach_download_available(*this);
    CatalogueLanguage language;
    std::map<QString, QString> english;
    for (auto const& translation : fwup::TRANSLATIONS) {
        auto const code = QString::fromLatin1(translation.code);
        SCOPED_TRACE(code.toStdString());
        language.use(code);
        QStringList names;
        for (auto* control : controls(window.get())) {
            auto const name = QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name);
            if (control->isVisibleTo(window.get())) {
                EXPECT_FALSE(name.isEmpty()) << control->objectName().toStdString();
            }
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
        names.sort();
        EXPECT_EQ(names.join(' ').toStdString(), "aboutButtonLabel languageLabel moreOptionsButtonLabel");
    }
    QGuiApplication::setApplicationDisplayName({});
}

} // namespace
} // namespace cvu::test

#include "main_window_keyboard_tests.moc"
