/*
 * Tests the main window through its widgets: the page it shows in each state of an update, when it
 * refuses to close, its progress displays, its style, the labels that act as buttons and the
 * firmware files dropped on it. The window follows a state machine, which the tests move on with
 * poll() or leave to the window's own timer, while fake updaters and downloaders report by
 * emitting signals. A table pairs a function that drives the fixture into a state with what must
 * then be seen. Dropped files are read on the intake's thread, so those tests run the event loop
 * until it is done. The last one also measures how long the window keeps paints and clicks waiting
 * meanwhile.
 */
#include "fwup/core/firmware_intake.h"
#include "fwup/ui/style_sheet.h"
#include "fwup/ui/user_prompt_dialog.h"
#include "main_window_fixture.h"
#include "tests/fwup/firmware/pellam_containers.h"
#include "tests/support/message_capture.h"
#include "tests/support/thread_run_clock.h"

#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <iostream>
#include <stdexcept>
#include <utility>

namespace cvu::test {
namespace {

using fwup::UpdaterStatus;

// ---- One page per state ---------------------------------------------------------------------------------

struct PageCase {
    // Also the last part of the test's name, so it must be unique and made of characters
    // GoogleTest accepts there, such as letters and digits.
    char const* name;
    // Runs on a fresh fixture and must leave it in the state below.
    std::function<void(MainWindowTest&)> reach;
    // Kept apart from the page because states share pages: the installing page serves three of the
    // states in the table, the up-to-date page two.
    MainWindowTest::State state;
    char const* page;
    // Visible widgets with their texts ("" for a widget whose text is not checked), and hidden ones.
    std::vector<std::pair<char const*, QString>> shown;
    QStringList hidden;
    // True for the cases "installing" and "continuing". The aborted installation shows the same
    // page and yet lets the window close.
    bool refusesClose = false;
};

// GoogleTest finds this by its name and prints the case with it; otherwise a failure would show
// the bytes of the struct.
void PrintTo(PageCase const& c, std::ostream* out)
{
    *out << c.name;
}

void reach_download_available(MainWindowTest& t)
{
    auto remote = register_fake<FakeRemoteLocator>(fwup::global_remote_firmware_locator_registry());
    // The size of 3500000 is what the button later shows as 3.50MB, so a megabyte is a million
    // bytes there.
    remote->nextDownloader = std::make_unique<FakeDownloader>(Version{7, 0, 0}, 3500000);
    t.plugIn();
    t.poll();
    // The offer is waited for, as one poll may not be enough. On a timeout QTRY_COMPARE leaves
    // this function and not the test, so callers go on and need a check of their own; the page
    // test compares the state again.
    QTRY_COMPARE(t.state(), MainWindowTest::State::AWAIT_FIRMWARE_SELECTION);
}

void finish_installation(MainWindowTest& t, UpdaterStatus status)
{
    // The updater that reports the end is the one this step brings into use, so it has to come
    // first.
    t.reachInstalling();
    emit t.updater->finished(status);
}

// Built before main() and so before any window exists. That is why an entry names its widgets by
// their object names and leaves all work to a function that runs inside the test.
std::vector<PageCase> const PAGE_CASES = {
    {"searching",
     [](MainWindowTest&) {},
     MainWindowTest::State::SEARCHING_FOR_DETECTOR,
     "pagePleaseConnect",
     {{"labelConnectADetectorToCheckForUpdates", "Connect a device to check for updates"}},
     {"moreOptionsButtonLabel"}},
    {"multiple",
     [](MainWindowTest& t) {
         // Different paths and identities make these two devices and not one seen twice.
         t.plugIn("HID::1", FakeIdentity("S1"));
         t.plugIn("HID::2", FakeIdentity("S2"));
         t.poll();
     },
     MainWindowTest::State::MULTIPLE_DETECTORS_FOUND,
     "pageMultiDetected",
     {{"labelMultipleDetectorsConnected",
       "Multiple devices connected.\n\nConnect one device only to check for updates."}},
     {"moreOptionsButtonLabel"}},
    {"identified",
     [](MainWindowTest& t) {
         // A locator with no downloader set leaves the search open, so the state can be looked at.
         register_fake<FakeRemoteLocator>(fwup::global_remote_firmware_locator_registry());
         t.plugIn();
         t.poll();
     },
     MainWindowTest::State::SEARCHING_FOR_UPDATES,
     "pageIdentified",
     {{"labelDetectorIdentifiedCheckingForUpdates", "OMBREL identified.\n\nChecking for updates..."},
      {"actIndCheckingForUpdates", ""}},
     {"moreOptionsButtonLabel"}},
    {"noUpdates",
     [](MainWindowTest& t) {
         // Nothing is on offer and no remote locator is registered here, so the search ends
         // without a result.
         t.plugIn();
         t.poll();
     },
     MainWindowTest::State::NO_UPDATES_AVAILABLE,
     "pageDetectorUpToDate",
     {{"labelDetectorIsUpToDate", "Your device is up to date.\n"},
      {"upToDatePageCurrentVersionLabel", "Current software version: 6.1.0"},
      {"upToDatePageQuitButton", "QUIT"},
      {"moreOptionsButtonLabel", ""}},
     {}},
    {"runsTheLatest",
     [](MainWindowTest& t) {
         // The firmware on offer equals the 6.1.0 the device runs. There is something to select,
         // for instance to restore, hence the selection state, but nothing newer, hence the
         // up-to-date page.
         t.offer(control_pod({6, 1, 0}));
         t.plugIn();
         t.poll();
     },
     MainWindowTest::State::AWAIT_FIRMWARE_SELECTION,
     "pageDetectorUpToDate",
     {{"upToDatePageCurrentVersionLabel", "Current software version: 6.1.0"}, {"moreOptionsButtonLabel", ""}},
     {}},
    {"updatesAvailable",
     [](MainWindowTest& t) { t.reachUpdatesAvailable(); },
     MainWindowTest::State::AWAIT_FIRMWARE_SELECTION,
     "pageUpdatesAvailable",
     {{"labelUpdatesAvailableForDetector", "Updates are available for your device."},
      {"updatesAvailPageNewVersionLabel", "New software version: 6.2.0"},
      {"updatesAvailPageCurrentVersionLabel", "Current software version: 6.1.0"},
      {"updatesAvailPageInstallButton", "INSTALL"},
      {"updatesAvailPageQuitButton", "QUIT"},
      {"moreOptionsButtonLabel", ""}},
     {"updatesAvailPageInvalidVersionWarningLabel", "upgradeAvailablePageReadinessStatusLabel",
      "updatesAvailPageVersionWarningLabel"}},
    {"downloadAvailable",
     reach_download_available,
     MainWindowTest::State::AWAIT_FIRMWARE_SELECTION,
     "pageDownloadUpdateAvailable",
     {{"labelUpdatesAvailableForDetector_2", "Updates are available for your device."},
      {"dlAvailPageNewVersionLabel", "New software version: 2.0.0-7.0.0-3.0.0"},
      {"dlAvailPageCurrentVersionLabel", "Current software version: 6.1.0"},
      {"dlAvailPageDlAndInstallButtonLabel", "<b>DOWNLOAD AND INSTALL</b> (3.50MB)"},
      {"dlAvailPageQuitButton", "QUIT"},
      {"moreOptionsButtonLabel", ""}},
     {}},
    {"downloading",
     [](MainWindowTest& t) {
         reach_download_available(t);
         t.press("dlAvailPageDlAndInstallButtonLabel");
     },
     MainWindowTest::State::DOWNLOADING_FIRMWARE,
     "pageDownloading",
     {{"labelDownloading", "Downloading..."}, {"downloadPageProgressLabel", "Download progress (0%)"}},
     {"moreOptionsButtonLabel"}},
    {"extracting",
     [](MainWindowTest& t) {
         // No poll follows the click: the next one would take the machine on to installing, as the
         // test of the refused close makes use of.
         t.reachUpdatesAvailable();
         QTest::mouseClick(t.widget("updatesAvailPageInstallButton"), Qt::LeftButton);
     },
     MainWindowTest::State::EXTRACTING_FIRMWARE,
     "pageExtracting",
     {{"labelPreparingToUpdate", "Preparing to install..."}, {"actIndExtracting", ""}},
     {"moreOptionsButtonLabel"}},
    {"installing",
     [](MainWindowTest& t) { t.reachInstalling(); },
     MainWindowTest::State::INSTALLING_FIRMWARE,
     "pageInstalling",
     {{"labelInstallingDoNotDisconnect", "Installing...\n\nDo not disconnect or turn off your device."},
      {"installPageActInd", ""}},
     {"installPageProgressContainer", "moreOptionsButtonLabel"},
     true},
    {"succeeded",
     [](MainWindowTest& t) { finish_installation(t, UpdaterStatus::SUCCESS); },
     MainWindowTest::State::SUCCEEDED,
     "pageInstallationComplete",
     {{"labelInstallationComplete", "Installation complete.\n\nYour device can now be disconnected."},
      {"installCompletePageQuitButton", "QUIT"}},
     {"moreOptionsButtonLabel"}},
    {"continuing",
     [](MainWindowTest& t) { finish_installation(t, UpdaterStatus::INCOMPLETE); },
     MainWindowTest::State::CONTINUING_INCOMPLETE_UPDATE,
     "pageInstalling",
     {{"installPageActInd", ""}},
     {"installPageProgressContainer", "moreOptionsButtonLabel"},
     true},
    {"failed",
     [](MainWindowTest& t) { finish_installation(t, UpdaterStatus::FAILURE); },
     MainWindowTest::State::FAILED,
     "pageInstallationFailed",
     {{"labelInstallationFailed", "Installation failed."},
      {"labelnstallFailedContactServiceCentre", ""},
      {"installFailedTryAgainButton", "TRY AGAIN"},
      {"installFailedQuitButton", "QUIT"}},
     {"moreOptionsButtonLabel", "labelInstallFailedCause"}},
    // Idle keeps the page; an installation given up that way no longer holds the window open.
    {"abortedWhileInstalling",
     [](MainWindowTest& t) {
         // The machine goes idle without the updater having finished. The page stays, so the page
         // alone cannot decide whether the window may close.
         t.reachInstalling();
         t.machine->abortUpdateProcess();
     },
     MainWindowTest::State::IDLE,
     "pageInstalling",
     {},
     {}},
};

class MainWindowPages : public MainWindowTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(MainWindowPages, ShowTheStatesPageAndRefuseToCloseOnlyWhileInstalling)
{
    auto const& c = GetParam();
    c.reach(*this);
    // In a wrong state the checks below would just add noise, so the test stops here.
    ASSERT_EQ(state(), c.state);
    EXPECT_EQ(page(), c.page);
    for (auto const& [name, expected] : c.shown) {
        EXPECT_TRUE(visible(name)) << name;
        // An empty text means that just the visibility counts, as for busy indicators and for
        // texts checked elsewhere.
        if (!expected.isEmpty()) {
            EXPECT_EQ(text(name), expected) << name;
        }
    }
    for (auto const& name : c.hidden)
        EXPECT_FALSE(visible(name)) << name.toStdString();

    // A refused close reaches no later filter.
    struct CloseCounter : QObject {
        // Hides the fixture's member of the same name inside this struct. It is compared by
        // address, so a close of another window is not counted.
        QObject* window = nullptr;
        int closes = 0;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            // The whole condition is worked out first and adds 0 or 1.
            closes += watched == window && event->type() == QEvent::Close;
            // False lets the event go on; the counter watches and must not change what happens to
            // the close.
            return false;
        }
    } counter;
    counter.window = window.get();
    fwup::CustomEventDispatcher::instance()->addEventFilter(&counter, 2);
    // close() returns whether the window agreed, so a refusal gives false and leaves the window
    // visible.
    EXPECT_EQ(window->close(), !c.refusesClose);
    EXPECT_EQ(window->isVisible(), c.refusesClose);
    EXPECT_EQ(counter.closes, c.refusesClose ? 0 : 1);
    // The counter is a local variable, so the dispatcher must let go of it before the test ends.
    fwup::CustomEventDispatcher::instance()->removeEventFilter(&counter);
}

INSTANTIATE_TEST_SUITE_P(States, MainWindowPages, ::testing::ValuesIn(PAGE_CASES),
                         [](auto const& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, KeepsThePageOfAStateWhoseInstallationEndedAndClosesThen)
{
    reachInstalling();
    EXPECT_FALSE(window->close());
    // No poll comes between this signal and the checks: the window must show the failure and allow
    // the close as soon as the updater has reported.
    emit updater->finished(UpdaterStatus::FAILURE);
    ASSERT_EQ(page(), "pageInstallationFailed");
    EXPECT_TRUE(window->close());
}

// Whether the user closes the window or the system asks the program to end (the way a termination signal
// takes), the installing page says why the window stays open, until the installation has ended.
TEST_F(MainWindowTest, ARefusedCloseSaysWhyTheWindowStaysOpen)
{
    reachInstalling();
    // The line belongs to a page that is already showing, so it must stay hidden until a close is
    // really tried.
    EXPECT_FALSE(visible("labelInstallingCloseRefused"));
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(visible("labelInstallingCloseRefused"));
    EXPECT_EQ(text("labelInstallingCloseRefused"),
              "The window stays open until the installation has ended: "
              "closing it now would leave the detector's update unfinished.");

    // Still said while an incomplete installation goes on; not said again for the next installation.
    emit updater->finished(UpdaterStatus::INCOMPLETE);
    ASSERT_EQ(state(), State::CONTINUING_INCOMPLETE_UPDATE);
    EXPECT_TRUE(visible("labelInstallingCloseRefused"));
    // Giving up and starting again leads to a second installation in the same window, which is
    // what shows that the line is taken back. The poll finds the device and the firmware again,
    // and the click and the poll after it start the installation.
    machine->abortUpdateProcess();
    machine->initiateUpdateProcess();
    poll();
    ASSERT_EQ(page(), "pageUpdatesAvailable");
    QTest::mouseClick(widget("updatesAvailPageInstallButton"), Qt::LeftButton);
    poll();
    ASSERT_EQ(page(), "pageInstalling");
    EXPECT_FALSE(visible("labelInstallingCloseRefused"));
    // The second way to ask for a close, through the application instead of the window. It must be
    // refused and explained like the first.
    QApplication::closeAllWindows();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(visible("labelInstallingCloseRefused"));
}

// A refusal that a retry would meet again is named on a line of its own; the rest of the page stays.
TEST_F(MainWindowTest, TheFailurePageNamesAKnownCause)
{
    struct Case {
        fwup::InstallationFailure cause;
        char const* line;
    };
    // All causes run through one window, so a line left over from the round before would be
    // noticed.
    for (auto const& [cause, line] : std::vector<Case>{
             {fwup::InstallationFailure::UPGRADE_REFUSED,
              "The detector does not allow an update at the moment, for example because its battery is low."},
             {fwup::InstallationFailure::SETTINGS_NOT_STORABLE,
              "The detector cannot keep its settings for this older software version."},
             {fwup::InstallationFailure::CHECK_NOT_CONFIRMED,
              "The detector did not confirm its new software. TRY AGAIN checks it again."}}) {
        reachInstalling();
        // The cause is reported ahead of the end, so that it is known when the failure page comes
        // up.
        emit updater->failedBecause(cause);
        emit updater->finished(UpdaterStatus::FAILURE);
        ASSERT_EQ(page(), "pageInstallationFailed");
        EXPECT_TRUE(visible("labelInstallFailedCause"));
        EXPECT_EQ(text("labelInstallFailedCause"), line);
        EXPECT_TRUE(visible("labelnstallFailedContactServiceCentre"));
        EXPECT_TRUE(visible("installFailedTryAgainButton"));
        // Back to an empty start for the next round: the machine searches again, the catalog holds
        // no files, and the poll sees that the device is gone.
        QTest::mouseClick(widget("installFailedTryAgainButton"), Qt::LeftButton);
        catalog.files.clear();
        unplug();
        poll();
    }
    // The next failure, of no known cause, does not keep the last one's line.
    reachInstalling();
    // No failedBecause goes before this one, so the cause shown in the last round must have been
    // cleared.
    emit updater->finished(UpdaterStatus::FAILURE);
    EXPECT_FALSE(visible("labelInstallFailedCause"));
}

TEST_F(MainWindowTest, PollsTheStateMachineEvery100Milliseconds)
{
    plugIn();
    // Nothing calls poll() here, so the state can change through the window's own timer alone. The
    // limit of 1000 ms leaves time for about ten rounds of 100 ms.
    QTRY_COMPARE_WITH_TIMEOUT(state(), State::NO_UPDATES_AVAILABLE, 1000);
    unplug();
    QTRY_COMPARE_WITH_TIMEOUT(page(), QString("pagePleaseConnect"), 1000);
}

TEST_F(MainWindowTest, TryAgainSearchesAgainAndQuitCloses)
{
    finish_installation(*this, UpdaterStatus::FAILURE);
    QTest::mouseClick(widget("installFailedTryAgainButton"), Qt::LeftButton);
    // The click itself starts the new search; the check comes before any poll.
    EXPECT_EQ(state(), State::SEARCHING_FOR_DETECTOR);
    EXPECT_EQ(page(), "pagePleaseConnect");

    // The device is still plugged in and the firmware still on offer, so one poll leads back to
    // the updates.
    poll();
    ASSERT_EQ(page(), "pageUpdatesAvailable");
    QTest::mouseClick(widget("updatesAvailPageQuitButton"), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
}

// ---- Progress -------------------------------------------------------------------------------------------

TEST_F(MainWindowTest, InstallingPageShowsTheBusyIndicatorUntilAPercentageArrives)
{
    reachInstalling();
    // The first argument says whether there is a percentage to show. With true the bar takes the
    // place of the busy indicator.
    emit updater->updateProgress(true, 55);
    EXPECT_TRUE(visible("installPageProgressContainer"));
    EXPECT_FALSE(visible("installPageActInd"));
    EXPECT_EQ(text("installPageProgressLabel"), "Installation progress (55%)");
    EXPECT_EQ(widget<QProgressBar>("installPageProgressBar")->value(), 55);

    // With false the number is ignored: the bar gives way to the indicator and its label still
    // reads 55%, not 100%.
    emit updater->updateProgress(false, 100);
    EXPECT_FALSE(visible("installPageProgressContainer"));
    EXPECT_TRUE(visible("installPageActInd"));
    EXPECT_EQ(text("installPageProgressLabel"), "Installation progress (55%)");
}

TEST_F(MainWindowTest, DownloadingPageFollowsTheDownload)
{
    auto remote = register_fake<FakeRemoteLocator>(fwup::global_remote_firmware_locator_registry());
    // The plain pointer is kept for sending signals later; the locator's smart pointer owns the
    // object from the next line on.
    auto* downloader = new FakeDownloader(Version{7, 0, 0}, 3500000);
    remote->nextDownloader.reset(downloader);
    plugIn();
    poll();
    QTRY_COMPARE(state(), State::AWAIT_FIRMWARE_SELECTION);
    // The right button shows that this label does not insist on the left one.
    press("dlAvailPageDlAndInstallButtonLabel", Qt::RightButton);
    ASSERT_EQ(state(), State::DOWNLOADING_FIRMWARE);
    // One press must start one download.
    EXPECT_EQ(downloader->starts, 1);

    emit downloader->downloadProgress(40);
    EXPECT_EQ(text("downloadPageProgressLabel"), "Download progress (40%)");
    EXPECT_EQ(widget<QProgressBar>("downloadPageProgressBar")->value(), 40);
}

// ---- Style ----------------------------------------------------------------------------------------------

TEST_F(MainWindowTest, StyleSheetDressesTheFrameNotTheWindowNorItsDialogs)
{
    // A style sheet also applies to the children of its widget, dialogs included. Set on the
    // window it would reach them, so it is set on the frame inside.
    EXPECT_EQ(window->styleSheet(), "");
    EXPECT_EQ(widget("root")->styleSheet(), fwup::window_style_sheet(QLocale()));

    // A dialog of the window looks as it does on its own.
    fwup::UserPromptDialog alone;
    // The two dialogs differ in their parent alone, so a difference in the pictures can come only
    // from what the parent hands down.
    fwup::UserPromptDialog ofTheWindow(window.get());
    for (auto* prompt : {&alone, &ofTheWindow}) {
        prompt->setPromptText("Reconnect the detector.");
        prompt->show();
    }
    // Lets both dialogs be laid out and activated first, so that the focus cleared below is the
    // one they received on being shown.
    QCoreApplication::processEvents();
    // Only the active one of the two shows its focus.
    for (auto* prompt : {&alone, &ofTheWindow})
        prompt->findChild<QPushButton*>("userPromptDialogOkBtn")->clearFocus();
    EXPECT_EQ(ofTheWindow.grab().toImage(), alone.grab().toImage());
}

// ---- Labels that act as buttons --------------------------------------------------------------------------

TEST_F(MainWindowTest, AboutLabelOpensTheAboutDialogOnceForAnyButton)
{
    // The dialog's title is made from this name. It is a setting of the whole process, so it is
    // emptied again at the end.
    QGuiApplication::setApplicationDisplayName("Corvane Update Utility");
    int opened = 0;
    QString title;
    // Registered ahead of the press, since the dialog is modal and has to be dealt with while it
    // is open.
    onNextModal([&](QWidget* modal) {
        // Adds 0 if no dialog came, so the count tells an opened dialog from a missing one.
        opened += modal != nullptr;
        title = modal ? modal->windowTitle() : QString();
        // A missing dialog compares as an empty name, which fails the check instead of following a
        // null pointer.
        EXPECT_STREQ(modal ? modal->metaObject()->className() : "", "AboutDialog");
    });
    press("aboutButtonLabel", Qt::RightButton);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(title, "About Corvane Update Utility");
    QGuiApplication::setApplicationDisplayName({});
}

TEST_F(MainWindowTest, MoreOptionsLeadsToTheRestorePageAndCancelBack)
{
    reachUpdatesAvailable();
    // The middle button again shows that the label takes more than the left one.
    press("moreOptionsButtonLabel", Qt::MiddleButton);
    EXPECT_EQ(page(), "pageRestoreAPreviousVersion");
    QTest::mouseClick(widget("restorePageCancelButton"), Qt::LeftButton);
    EXPECT_EQ(page(), "pageUpdatesAvailable");

    // Entering the selection state again starts on the update pages.
    press("moreOptionsButtonLabel");
    ASSERT_EQ(page(), "pageRestoreAPreviousVersion");
    // Unplugging leaves the selection state and plugging in enters it again. The machine notices
    // either change at a poll, so each needs one. The restore page was open before and must not
    // come back.
    unplug();
    poll();
    plugIn();
    poll();
    EXPECT_EQ(page(), "pageUpdatesAvailable");
}

// ---- Dropped firmware -----------------------------------------------------------------------------------

// Finds two firmwares in a ".cvb" file, nothing in any other file.
class SplittingParser : public fwup::FirmwareFileParser {
public:
    // Goes by the end of the name and never opens the file, so the tests can drop paths at which
    // no file exists.
    std::vector<std::unique_ptr<fwup::IFirmwareCatalogFile>> parseFile(QString const& path) override
    {
        std::vector<std::unique_ptr<fwup::IFirmwareCatalogFile>> found;
        if (path.endsWith(".cvb")) {
            // The added "#pod" and "#tamber" keep the two entries of one container apart in the
            // catalog.
            found.push_back(
                std::make_unique<CatalogFile>(catalog_file(path + "#pod", control_pod({7, 0, 0}))));
            found.push_back(
                std::make_unique<CatalogFile>(catalog_file(path + "#tamber", control_pod({7, 1, 0}))));
        }
        return found;
    }
};

class ThrowingParser : public fwup::FirmwareFileParser {
public:
    std::vector<std::unique_ptr<fwup::IFirmwareCatalogFile>> parseFile(QString const&) override
    {
        // Stands for a parser that fails on a damaged file.
        throw std::runtime_error("truncated container");
    }
};

class MainWindowDrops : public MainWindowTest {
public:
    // The longest time to wait for the intake's thread; drop() returns sooner if the reading is
    // done.
    static constexpr int INTAKE_LIMIT_MS = 10000;

    MainWindowDrops()
    {
        // The registry is shared by the whole process, so earlier parsers go first. The throwing
        // one is put in front, which makes each file pass through a failure before it reaches the
        // parser that can find something.
        fwup::global_firmware_file_parser_registry().clear();
        fwup::global_firmware_file_parser_registry().append(QSharedPointer<ThrowingParser>::create());
        fwup::global_firmware_file_parser_registry().append(QSharedPointer<SplittingParser>::create());
        // A real directory, for the test that drops something other than a file.
        QDir(folder.path()).mkdir("folder");
    }

    QString file(QString const& name) const { return folder.filePath(name); }

    static std::unique_ptr<QMimeData> urls(QList<QUrl> const& list)
    {
        auto mime = std::make_unique<QMimeData>();
        mime->setUrls(list);
        return mime;
    }

    bool dragEnter(QList<QUrl> const& list)
    {
        // The event keeps a plain pointer to the data and does not own it, so the data must live
        // until the event has been handled.
        auto const mime = urls(list);
        QDragEnterEvent event(QPoint(10, 10), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &event);
        // The answer lies in the event: the window accepts it or leaves it refused.
        return event.isAccepted();
    }

    // Qt hands a drop only to the widget that accepted the drag's entry.
    void sendDrop(QList<QUrl> const& list)
    {
        // In a helper a failed ASSERT returns from the helper alone, so the test itself goes on
        // after a refused entry.
        ASSERT_TRUE(dragEnter(list));
        auto const mime = urls(list);
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &event);
    }
    // The files are read on the intake's thread; this returns once they are.
    void drop(QList<QUrl> const& list)
    {
        sendDrop(list);
        // Waiting this way keeps the event loop running, which lets results of the other thread
        // reach the window in the meantime.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !intake.isBusy(); }, INTAKE_LIMIT_MS));
    }

    QStringList cataloguedPaths() const
    {
        QStringList paths;
        // Just the file names, as the temporary folder has a different path on each run.
        for (auto const& entry : catalog.files)
            paths << QFileInfo(entry.path()).fileName();
        return paths;
    }

    QStringList prompts() const
    {
        QStringList texts;
        // A dismissed prompt may live on for a moment before it is deleted, so hidden ones are
        // left out.
        for (auto* prompt : window->findChildren<fwup::UserPromptDialog*>())
            if (prompt->isVisible())
                texts << prompt->findChild<QLabel*>("userPromptLabel")->text();
        return texts;
    }

    QTemporaryDir folder;
};

TEST_F(MainWindowDrops, DragOfLocalFilesIsAcceptedOnlyWhileSearchingForADetector)
{
    EXPECT_TRUE(window->acceptDrops());
    auto const local = QUrl::fromLocalFile(file("a.cvb"));
    auto const web = QUrl("https://example.com/a.cvb");
    ASSERT_EQ(state(), State::SEARCHING_FOR_DETECTOR);
    EXPECT_TRUE(dragEnter({local}));
    // One local file among the addresses is enough for the drag to be accepted.
    EXPECT_TRUE(dragEnter({web, local}));
    // Without a local file there is nothing to read, be the list full of web addresses or empty.
    EXPECT_FALSE(dragEnter({web}));
    EXPECT_FALSE(dragEnter({}));

    plugIn();
    poll();
    ASSERT_EQ(state(), State::NO_UPDATES_AVAILABLE);
    // The same file as before is refused now, so the state makes the difference.
    EXPECT_FALSE(dragEnter({local}));
}

TEST_F(MainWindowDrops, EachFirmwareOfADroppedContainerGoesIntoTheCatalog)
{
    // The web address is passed over in silence: it adds nothing to the catalog and brings up no
    // message.
    drop({QUrl::fromLocalFile(file("a.cvb")), QUrl("https://example.com/b.cvb")});
    EXPECT_EQ(cataloguedPaths(), (QStringList{"a.cvb#pod", "a.cvb#tamber"}));
    EXPECT_EQ(prompts(), QStringList());
    EXPECT_EQ(page(), "pagePleaseConnect");
}

TEST_F(MainWindowDrops, FilesThatHoldNoFirmwareAreRefusedWithAMessage)
{
    // The first parser throws for every file; no exception leaves the drop and the next parser still reads.
    drop({QUrl::fromLocalFile(file("notes.txt")), QUrl::fromLocalFile(file("c.cvb")),
          QUrl::fromLocalFile(file("folder"))});
    EXPECT_EQ(cataloguedPaths(), (QStringList{"c.cvb#pod", "c.cvb#tamber"}));
    // One message names all refused files in the order they were dropped. The container between
    // them was read and is not named.
    EXPECT_EQ(prompts(), QStringList{"Not a firmware file:\nnotes.txt\nfolder"});
    EXPECT_EQ(page(), "pagePleaseConnect");

    auto* prompt = window->findChild<fwup::UserPromptDialog*>();
    QTest::mouseClick(prompt->findChild<QPushButton*>("userPromptDialogOkBtn"), Qt::LeftButton);
    // The dialog may be deleted from the event loop, some time after the click, so its end is
    // waited for.
    QTRY_VERIFY(window->findChild<fwup::UserPromptDialog*>() == nullptr);
}

TEST_F(MainWindowDrops, ALongNameIsShortenedAtItsEndToFitTheMessage)
{
    // 84 characters, meant to be wider than the label.
    auto const name = QString(80, 'x') + ".bin";
    drop({QUrl::fromLocalFile(file(name))});
    auto* prompt = window->findChild<fwup::UserPromptDialog*>();
    ASSERT_NE(prompt, nullptr);
    auto* label = prompt->findChild<QLabel*>("userPromptLabel");
    auto const lines = label->text().split('\n');
    // The heading and a single line for the name: a long name must not wrap.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].startsWith("xxx"));
    // 0x2026 is the ellipsis. It stands at the end, so the extension is cut off and the beginning
    // stays readable.
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));
    EXPECT_LE(label->fontMetrics().horizontalAdvance(lines[1]), label->contentsRect().width());
    // The full name can still be read in the tool tip.
    EXPECT_EQ(label->toolTip(), name);
}

// How long the window's event loop keeps it waiting: every 10 ms a tick asks for a repaint and posts a
// click, and the longest wait of each is kept.
class EventLoopDelays : public QObject {
public:
    EventLoopDelays(QWidget& window, QWidget& clickTarget)
        : window_(window)
        , clickTarget_(clickTarget)
    {
        // Watching the widgets from outside tells when an event arrives without changing the
        // window's own code.
        window_.installEventFilter(this);
        clickTarget_.installEventFilter(this);
        // Qt's default timers may be off by some per cent of their interval; this type aims at the
        // millisecond.
        ticks_.setTimerType(Qt::PreciseTimer);
        ticks_.setInterval(TICK_MS);
        QObject::connect(&ticks_, &QTimer::timeout, this, [this] { tick(); });
        // Set before the timer starts, so that the first gap is counted from here and not from
        // zero.
        lastTick_ = clock_.elapsedMs();
        ticks_.start();
    }
    ~EventLoopDelays() override
    {
        window_.removeEventFilter(this);
        clickTarget_.removeEventFilter(this);
    }

    // Counts what is still waiting as waiting until now.
    void stop()
    {
        // The last tick is made by hand, so that a gap still open at the end is counted even if
        // the timer had no chance to fire. A request that this tick makes itself adds next to
        // nothing below.
        ticks_.stop();
        tick();
        auto const now = clock_.elapsedMs();
        if (paintAskedAt_ >= 0)
            longestPaintWait = std::max(longestPaintWait, now - paintAskedAt_);
        if (clickPostedAt_ >= 0)
            longestClickWait = std::max(longestClickWait, now - clickPostedAt_);
    }

    static constexpr int TICK_MS = 10;
    qint64 longestTickGap = 0;
    qint64 longestPaintWait = 0;
    qint64 longestClickWait = 0;
    // These count the requests that were answered. With 0 no wait has been completed, and short
    // times would mean nothing.
    int paints = 0;
    int clicks = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto const now = clock_.elapsedMs();
        // Paints that come while no request is open are ignored, as there is no starting time to
        // measure from.
        if (watched == &window_ && event->type() == QEvent::Paint && paintAskedAt_ >= 0) {
            // Takes the starting time and sets it to -1 in one step, so the next tick may ask
            // again.
            longestPaintWait = std::max(longestPaintWait, now - std::exchange(paintAskedAt_, -1));
            ++paints;
        } else if (watched == &clickTarget_ && event->type() == QEvent::MouseButtonPress &&
                   clickPostedAt_ >= 0) {
            longestClickWait = std::max(longestClickWait, now - std::exchange(clickPostedAt_, -1));
            ++clicks;
        }
        // The events go on to their widgets, so the window really paints and really gets its
        // clicks.
        return false;
    }

private:
    void tick()
    {
        auto const now = clock_.elapsedMs();
        // With the last tick at 100 and this one at 113 the gap is 13, and 113 becomes the start
        // of the next.
        longestTickGap = std::max(longestTickGap, now - std::exchange(lastTick_, now));
        // One request is open at a time. If a paint takes 35 ms, the ticks in between leave the
        // starting time alone and the whole 35 ms are counted, not just the time since the latest
        // tick.
        if (paintAskedAt_ < 0) {
            paintAskedAt_ = now;
            window_.update();
        }
        if (clickPostedAt_ < 0) {
            clickPostedAt_ = now;
            QPointF const centre(clickTarget_.width() / 2.0, clickTarget_.height() / 2.0);
            // Posted, not sent, so that the click has to wait in the queue like a real one. The
            // queue takes ownership of the event, which is why it is made with new.
            QCoreApplication::postEvent(&clickTarget_,
                                        new QMouseEvent(QEvent::MouseButtonPress, centre,
                                                        clickTarget_.mapToGlobal(centre), Qt::LeftButton,
                                                        Qt::LeftButton, Qt::NoModifier));
        }
    }

    QWidget& window_;
    QWidget& clickTarget_;
    QTimer ticks_;
    // What the machine's load kept the thread waiting is not the program's.
    ThreadRunClock clock_;
    qint64 lastTick_ = 0;
    // -1 stands for no open request here and in the next field, since 0 may be a valid time.
    qint64 paintAskedAt_ = -1;
    qint64 clickPostedAt_ = -1;
};

// A crafted container of nothing but empty block headers, of the control pod's type so that every one of
// them is tried and fails: it once froze the window for minutes. CVU_LARGE_DROP_BLOCKS sets the count (the
// probe's file had 1000000).
TEST_F(MainWindowDrops, ACraftedContainerOfManyBlocksIsRefusedWhileTheWindowGoesOn)
{
    constexpr int DEFAULT_BLOCKS = 50000;
    // Ten ticks of the probe: the event loop may miss a few but must not stand still for longer.
    constexpr qint64 WAIT_LIMIT_MS = 100;
    // Bounds the whole refusal, which may take long as long as the window goes on meanwhile.
    constexpr int REFUSAL_LIMIT_MS = 120000;
    // Far below the number of blocks, so a warning for each failed block would break it.
    constexpr int LOGGED_LINE_LIMIT = 10;
    bool countSet = false;
    // countSet stays false if the variable is missing or is no number, and the default of 50000 is
    // used then.
    int const blocks = qEnvironmentVariableIntValue("CVU_LARGE_DROP_BLOCKS", &countSet);
    auto const path =
        write_empty_block_container(file("blocks.cvb"), fwup::PELLAM_CONTROL_POD_BLOCK_ID,
                                    static_cast<std::uint32_t>(countSet ? blocks : DEFAULT_BLOCKS));
    // The real parser takes the place of the fixture's fakes, as its work on the blocks is what is
    // measured.
    auto& parsers = fwup::global_firmware_file_parser_registry();
    parsers.clear();
    parsers.append(QSharedPointer<fwup::PellamFirmwareFileParser>::create(firmware_test::pellam_parser()));

    MessageCapture capture;
    QElapsedTimer sinceDrop;
    {
        // The probe lives in this inner block, so its filters and its timer are gone before the
        // checks that follow.
        EventLoopDelays delays(*window, *label("mainLogoLabel"));
        sinceDrop.start();
        // The wait below is for the message and not for the intake, so drop() with its shorter
        // limit would not do.
        sendDrop({QUrl::fromLocalFile(path)});
        ASSERT_TRUE(QTest::qWaitFor([this] { return !prompts().isEmpty(); }, REFUSAL_LIMIT_MS));
        // Stopped ahead of the output, so that writing it is not measured.
        delays.stop();
        std::cout << "refused after " << sinceDrop.elapsed() << " ms; longest waits: tick gap "
                  << delays.longestTickGap << " ms, paint " << delays.longestPaintWait << " ms, click "
                  << delays.longestClickWait << " ms\n";
        EXPECT_LT(delays.longestTickGap, WAIT_LIMIT_MS);
        EXPECT_LT(delays.longestPaintWait, WAIT_LIMIT_MS);
        EXPECT_LT(delays.longestClickWait, WAIT_LIMIT_MS);
        // Without an answered paint and click the limits above could hold without a complete
        // measurement.
        EXPECT_GT(delays.paints, 0);
        EXPECT_GT(delays.clicks, 0);
    }
    EXPECT_EQ(prompts(), QStringList{"Not a firmware file:\nblocks.cvb"});
    // Debug messages are not counted; the limit is for warnings and other kinds that would flood a
    // log.
    auto const logged = std::count_if(capture.messages().begin(), capture.messages().end(),
                                      [](auto const& message) { return message.type != QtDebugMsg; });
    EXPECT_LE(logged, LOGGED_LINE_LIMIT) << capture.texts().join('\n').toStdString();
}

} // namespace
} // namespace cvu::test
