/*
 * Drives the update, restore, download and installation pages of the main window with fake
 * detectors, firmware and downloaders, and checks the state, page, texts and visible widgets that
 * result. A test first sets up what is on offer and how the fakes answer, then plugs in a detector
 * and polls, since the window moves on during poll(). Fakes go into process-wide registries or the
 * fixture's catalog, so a test that changes its setup midway unplugs or replugs for the change to
 * show. The last test needs no window and checks the formatting of the download button's text
 * directly.
 */
#include "main_window_fixture.h"
#include "marking_translator.h"

#include <QComboBox>

namespace cvu::test {
namespace {

using Readiness = fwup::DetectorUpgradeReadinessChecker::ReadinessStatus;

// Gives a detector or firmware of two components. Where the window prints such a set, the pod
// comes first and a hyphen joins the two, as in "0.0.0-1.0.0".
ComponentVersions pod_and_tamber(Version pod, Version tamber)
{
    return {{UpgradeableComponent::CONTROL_POD_SOFTWARE, pod},
            {UpgradeableComponent::WIRELESS_MODULE_SOFTWARE, tamber}};
}

class UpdatePages : public MainWindowTest {
public:
    QComboBox* list() const { return widget<QComboBox>("restorePageComboBox"); }

    // Keeps the combo box's own order, so comparing the result checks sorting as well as content.
    QStringList items() const
    {
        QStringList texts;
        for (int index = 0; index < list()->count(); ++index)
            texts << list()->itemText(index);
        return texts;
    }

    // Clears the registry before registering, so that an earlier answer cannot compete with the
    // new one. The fake is registered for one detector type, and a window already showing a page
    // needs replug() afterwards to take the answer up.
    void answerReadiness(Readiness readiness)
    {
        fwup::global_detector_upgrade_status_checker_registry().clear();
        register_fake<FakeReadinessChecker>(fwup::global_detector_upgrade_status_checker_registry(),
                                            DetectorType::PELLAM_MODEL_1, readiness);
    }

    // The poll between unplugging and plugging in lets the window notice the absence; without it
    // the detector could seem never to have left. Leaves an open restore page too, as the
    // readiness test relies on.
    void replug()
    {
        unplug();
        poll();
        plugIn();
        poll();
    }

    // Installing a translator makes the application post a language change to its top-level
    // widgets, which the window gets only when posted events are sent. Removing it posts another
    // change that is not delivered here, so the caller still reads the marked texts although the
    // translator is gone.
    void retranslate(QTranslator& translator)
    {
        QCoreApplication::installTranslator(&translator);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::removeTranslator(&translator);
    }
};

TEST_F(UpdatePages, NoFirmwareKnownShowsTheUpToDatePage)
{
    plugIn();
    poll();
    ASSERT_EQ(state(), State::NO_UPDATES_AVAILABLE);
    EXPECT_EQ(page(), "pageDetectorUpToDate");
}

// The firmware on offer equals the one installed, 6.1.0, so a plain version comparison would find
// nothing to do. Both a negative answer and no answer about validity must still lead to the offer,
// without a current version line.
TEST_F(UpdatePages, ADetectorThatCannotVouchForItsComponentsIsOfferedTheLatest)
{
    struct Case {
        std::optional<bool> valid;
        DetectorType type;
        bool coilWarning;
    };
    for (auto const& c : {Case{false, DetectorType::VORNIK_MODEL_1, true},
                          Case{std::nullopt, DetectorType::VORNIK_MODEL_3, true},
                          Case{false, DetectorType::PELLAM_MODEL_1, false}}) {
        SCOPED_TRACE(static_cast<int>(c.type));
        unplug();
        poll();
        // All cases share one window and catalog, so the previous type's firmware has to go before
        // the next is offered.
        catalog.files.clear();
        offer(control_pod({6, 1, 0}), c.type);
        FakeIdentity identity("S1", c.type, control_pod({6, 1, 0}));
        identity.valid = c.valid;
        plugIn("HID::1", identity);
        poll();
        ASSERT_EQ(state(), State::AWAIT_FIRMWARE_SELECTION);
        EXPECT_EQ(page(), "pageUpdatesAvailable");
        EXPECT_FALSE(visible("updatesAvailPageCurrentVersionLabel"));
        EXPECT_EQ(visible("updatesAvailPageInvalidVersionWarningLabel"), c.coilWarning);
        // The text is set in every case; only the label's visibility depends on the detector type.
        EXPECT_EQ(text("updatesAvailPageInvalidVersionWarningLabel"),
                  "Ensure coil is connected and batteries are charged");
    }
}

// A pod version of 0.0.0 counts as a known version and is printed as it stands, not treated as
// missing.
TEST_F(UpdatePages, CurrentVersionLineNeedsControlPodOrWirelessSoftware)
{
    auto const current = pod_and_tamber({0, 0, 0}, {1, 0, 0});
    offer(pod_and_tamber({1, 0, 0}, {1, 0, 0}));
    plugIn(current);
    poll();
    ASSERT_EQ(page(), "pageUpdatesAvailable");
    EXPECT_TRUE(visible("updatesAvailPageCurrentVersionLabel"));
    EXPECT_EQ(text("updatesAvailPageCurrentVersionLabel"), "Current software version: 0.0.0-1.0.0");
    EXPECT_FALSE(visible("updatesAvailPageInvalidVersionWarningLabel"));

    // The download page asks for the control-pod software only.
    unplug();
    poll();
    // With the local file gone, the downloader registered next is the only source of an update.
    catalog.files.clear();
    auto remote = register_fake<FakeRemoteLocator>(fwup::global_remote_firmware_locator_registry());
    remote->nextDownloader = std::make_unique<FakeDownloader>(Version{7, 0, 0});
    plugIn(current);
    poll();
    // The result of the remote search arrives through the event loop, so the check is retried
    // until the page appears or time runs out.
    QTRY_COMPARE(page(), QString("pageDownloadUpdateAvailable"));
    EXPECT_FALSE(visible("dlAvailPageCurrentVersionLabel"));
}

// A low battery hides both the install button and the way to the restore page. A failed battery
// check hides the install button but leaves the restore page within reach, where its own action
// label is hidden instead.
TEST_F(UpdatePages, ReadinessProblemsTakeAwayTheWayToInstall)
{
    answerReadiness(Readiness::BATTERY_LOW);
    reachUpdatesAvailable();
    EXPECT_TRUE(visible("upgradeAvailablePageReadinessStatusLabel"));
    EXPECT_EQ(text("upgradeAvailablePageReadinessStatusLabel"),
              "Battery Low. Please charge your detector then retry.");
    EXPECT_FALSE(visible("updatesAvailPageInstallButton"));
    EXPECT_FALSE(visible("moreOptionsButtonLabel"));

    answerReadiness(Readiness::BATTERY_STATUS_CHECK_FAILED);
    replug();
    ASSERT_EQ(page(), "pageUpdatesAvailable");
    EXPECT_EQ(text("upgradeAvailablePageReadinessStatusLabel"),
              "Battery Status Check Failed. Restart the detector then retry.");
    EXPECT_FALSE(visible("updatesAvailPageInstallButton"));
    EXPECT_TRUE(visible("moreOptionsButtonLabel"));

    // On the restore page the action label gives way to the reason.
    press("moreOptionsButtonLabel");
    ASSERT_EQ(page(), "pageRestoreAPreviousVersion");
    EXPECT_TRUE(visible("restorePageReadinessStatusLabel"));
    EXPECT_EQ(text("restorePageReadinessStatusLabel"),
              "Battery Status Check Failed. Restart the detector then retry.");
    EXPECT_FALSE(visible("restorePageGoButtonLabel"));

    // The window is still on the restore page here; replugging brings it back to the updates page
    // with the new answer.
    answerReadiness(Readiness::READY);
    replug();
    ASSERT_EQ(page(), "pageUpdatesAvailable");
    EXPECT_FALSE(visible("upgradeAvailablePageReadinessStatusLabel"));
    EXPECT_TRUE(visible("updatesAvailPageInstallButton"));
    EXPECT_TRUE(visible("moreOptionsButtonLabel"));
}

// Versions are offered as 3, 1, 2 with 2.0.0 installed. The list drops the installed one and sorts
// the rest to 1.0.0 and 3.0.0, so the highest sits at index 1.
TEST_F(UpdatePages, RestoreListHoldsEveryOtherFirmwareInOrderWithTheHighestSelected)
{
    for (auto const version : {Version{3, 0, 0}, Version{1, 0, 0}, Version{2, 0, 0}})
        offer(control_pod(version));
    plugIn(control_pod({2, 0, 0}));
    poll();
    ASSERT_EQ(page(), "pageUpdatesAvailable");
    press("moreOptionsButtonLabel");

    ASSERT_EQ(page(), "pageRestoreAPreviousVersion");
    EXPECT_EQ(items(), (QStringList{"1.0.0", "3.0.0"}));
    EXPECT_EQ(list()->currentIndex(), 1);
    EXPECT_EQ(text("restorePageCurrentVersionLabel"), "Current software version: 2.0.0");
    for (auto const* name : {"labelRestoreAPreviousUpdateVersion", "restorePageComboBox",
                             "restorePageGoButtonLabel", "restorePageCancelButton", "moreOptionsButtonLabel"})
        EXPECT_TRUE(visible(name)) << name;
    for (auto const* name : {"labelNoPreviousUpdateVersionsAvailable", "restorePageCancelGoldButton",
                             "restorePageVersionWarningLabel", "restorePageReadinessStatusLabel"})
        EXPECT_FALSE(visible(name)) << name;
    EXPECT_EQ(text("restorePageGoButtonLabel"), "<b>INSTALL</b>");

    // The chosen firmware is the one installed.
    list()->setCurrentIndex(0);
    press("restorePageGoButtonLabel");
    EXPECT_EQ(state(), State::EXTRACTING_FIRMWARE);
    // The press only starts the extraction; the updater receives the versions during the following
    // poll.
    poll();
    EXPECT_EQ(updater->updateVersions, control_pod({1, 0, 0}));
}

// The only firmware known is the one installed, which the restore list leaves out, so the list
// would be empty.
TEST_F(UpdatePages, RestorePageWithNothingElseToOfferShowsTheGoldCancelOnly)
{
    offer(control_pod({2, 0, 0}));
    plugIn(control_pod({2, 0, 0}));
    poll();
    ASSERT_EQ(page(), "pageDetectorUpToDate");
    press("moreOptionsButtonLabel");

    ASSERT_EQ(page(), "pageRestoreAPreviousVersion");
    EXPECT_TRUE(visible("labelNoPreviousUpdateVersionsAvailable"));
    EXPECT_EQ(text("labelNoPreviousUpdateVersionsAvailable"), "No previous update versions available.");
    EXPECT_TRUE(visible("restorePageCancelGoldButton"));
    for (auto const* name :
         {"labelRestoreAPreviousUpdateVersion", "restorePageComboBox", "restorePageGoButtonLabel",
          "restorePageCancelButton", "restorePageVersionWarningLabel"})
        EXPECT_FALSE(visible(name)) << name;

    // Cancelling goes back to the page that suits the detector, here the one the restore page was
    // opened from.
    QTest::mouseClick(widget("restorePageCancelGoldButton"), Qt::LeftButton);
    EXPECT_EQ(page(), "pageDetectorUpToDate");
}

TEST_F(UpdatePages, RestoreItemsNameEveryComponentAndADownloadItsSize)
{
    auto remote = register_fake<FakeRemoteLocator>(fwup::global_remote_firmware_locator_registry());
    // The second argument is the download size in bytes, which the button shows as 3.50MB.
    remote->nextDownloader = std::make_unique<FakeDownloader>(Version{7, 0, 0}, 3500000);
    offer(pod_and_tamber({6, 0, 12}, {1, 4, 0}));
    plugIn();
    poll();
    QTRY_COMPARE(page(), QString("pageDownloadUpdateAvailable"));
    press("moreOptionsButtonLabel");

    EXPECT_EQ(items(), (QStringList{"6.0.12-1.4.0", "2.0.0-7.0.0-3.0.0"}));
    // The download is the highest version and so selected at first. Choosing the local firmware
    // must change the button at once and drop the size.
    EXPECT_EQ(text("restorePageGoButtonLabel"), "<b>DOWNLOAD AND INSTALL</b> (3.50MB)");
    list()->setCurrentIndex(0);
    EXPECT_EQ(text("restorePageGoButtonLabel"), "<b>INSTALL</b>");
}

TEST_F(UpdatePages, UnsupportedDetectorOrFirmwareIsStillOfferedWithAWarning)
{
    register_fake<FixedDetectorVersionChecker>(fwup::global_detector_version_checker_registry(),
                                               fwup::SupportResult::NOT_SUPPORTED);
    // Adds a further version for the restore page, besides the one reachUpdatesAvailable() brings
    // up. The checker above has to be registered before the detector is plugged in.
    offer(control_pod({6, 0, 0}));
    reachUpdatesAvailable();
    EXPECT_TRUE(visible("updatesAvailPageVersionWarningLabel"));
    EXPECT_TRUE(visible("updatesAvailPageInstallButton"));
    press("moreOptionsButtonLabel");
    EXPECT_TRUE(visible("restorePageVersionWarningLabel"));
    EXPECT_TRUE(visible("restorePageGoButtonLabel"));
}

// Texts with values must keep them through the change: the current version becomes
// "[fwup::MainWindow] Current software version: 6.1.0".
TEST_F(UpdatePages, LanguageChangeRebuildsTheUpdatePageInTheNewLanguage)
{
    answerReadiness(Readiness::BATTERY_LOW);
    reachUpdatesAvailable();
    MarkingTranslator translator;
    retranslate(translator);

    EXPECT_EQ(page(), "pageUpdatesAvailable");
    EXPECT_EQ(text("updatesAvailPageCurrentVersionLabel"),
              MarkingTranslator::marked("fwup::MainWindow", "Current software version: %1").arg("6.1.0"));
    EXPECT_EQ(text("updatesAvailPageNewVersionLabel"),
              MarkingTranslator::marked("fwup::MainWindow", "New software version: %1").arg("6.2.0"));
    EXPECT_EQ(text("upgradeAvailablePageReadinessStatusLabel"),
              MarkingTranslator::marked("fwup::MainWindow",
                                        "Battery Low. Please charge your detector then retry."));
    // This text is translated under the context "MainWindow", without the namespace the others
    // carry, and a catalogue finds it only there.
    EXPECT_EQ(text("updatesAvailPageInstallButton"), MarkingTranslator::marked("MainWindow", "INSTALL"));
}

TEST_F(UpdatePages, LanguageChangeKeepsTheRestoreListAndSelection)
{
    for (auto const version : {Version{1, 0, 0}, Version{3, 0, 0}, Version{2, 0, 0}})
        offer(control_pod(version));
    plugIn(control_pod({5, 0, 0}));
    poll();
    press("moreOptionsButtonLabel");
    ASSERT_EQ(items(), (QStringList{"1.0.0", "2.0.0", "3.0.0"}));
    // Index 1 is 2.0.0, not the default choice of 3.0.0 at index 2, so a rebuild that fell back to
    // the default would be noticed.
    list()->setCurrentIndex(1);
    auto const chosen = list()->currentData();

    MarkingTranslator translator;
    retranslate(translator);
    EXPECT_EQ(page(), "pageRestoreAPreviousVersion");
    EXPECT_EQ(items(), (QStringList{"1.0.0", "2.0.0", "3.0.0"}));
    EXPECT_EQ(list()->currentIndex(), 1);
    // Checks the firmware behind the entry too, since that is what gets installed; a matching text
    // alone would not prove it.
    EXPECT_EQ(list()->currentData().value<fwup::FirmwareUpdateStateMachine::AvailableFirmware>().versions,
              control_pod({2, 0, 0}));
    EXPECT_EQ(text("restorePageGoButtonLabel"),
              MarkingTranslator::marked("fwup::MainWindow", "<b>INSTALL</b>"));
    EXPECT_EQ(text("restorePageCurrentVersionLabel"),
              MarkingTranslator::marked("fwup::MainWindow", "Current software version: %1").arg("5.0.0"));
}

// Progress reaches the window only as signals, so after a language change the page has to be
// rebuilt from the last one received.
TEST_F(UpdatePages, LanguageChangeWhileInstallingShowsTheLastProgress)
{
    reachInstalling();
    emit updater->updateProgress(true, 30);
    MarkingTranslator translator;
    retranslate(translator);
    EXPECT_EQ(page(), "pageInstalling");
    EXPECT_TRUE(visible("installPageProgressContainer"));
    // Only %1 is replaced and the percent sign after it stays, giving "(30%)".
    EXPECT_EQ(text("installPageProgressLabel"),
              MarkingTranslator::marked("fwup::MainWindow", "Installation progress (%1%)").arg(30));

    // Without a known percentage the activity indicator replaces the bar, and the language change
    // must not bring the earlier 30 back.
    emit updater->updateProgress(false, 0);
    retranslate(translator);
    EXPECT_FALSE(visible("installPageProgressContainer"));
    EXPECT_TRUE(visible("installPageActInd"));
}

// A megabyte is 1,000,000 bytes here, rounded to two decimals: 1048576 bytes give 1.05, and a
// single byte gives 0.00. A size of zero or less leaves out the brackets altogether.
TEST(DownloadAndInstallText, GivesTheSizeInMegabytesInTheLocalesFormat)
{
    EXPECT_EQ(fwup::download_and_install_text(3500000), "<b>DOWNLOAD AND INSTALL</b> (3.50MB)");
    EXPECT_EQ(fwup::download_and_install_text(1), "<b>DOWNLOAD AND INSTALL</b> (0.00MB)");
    EXPECT_EQ(fwup::download_and_install_text(1048576), "<b>DOWNLOAD AND INSTALL</b> (1.05MB)");
    EXPECT_EQ(fwup::download_and_install_text(0), "<b>DOWNLOAD AND INSTALL</b>");
    EXPECT_EQ(fwup::download_and_install_text(-1), "<b>DOWNLOAD AND INSTALL</b>");

    // The default locale belongs to the whole process, so it is kept here and put back after the
    // loop. The loop uses EXPECT, not ASSERT, so a failure cannot skip that step.
    QLocale const before;
    struct Case {
        char const* locale;
        QString number;
    };
    // Arabic replaces the digits as well as the decimal separator.
    for (auto const& c : {Case{"de", "3,50"}, Case{"fr", "3,50"}, Case{"ru", "3,50"}, Case{"ja", "3.50"},
                          Case{"ar", QString::fromUtf8("٣٫٥٠")}}) {
        QLocale::setDefault(QLocale(c.locale));
        EXPECT_EQ(fwup::download_and_install_text(3500000),
                  "<b>DOWNLOAD AND INSTALL</b> (" + c.number + "MB)")
            << c.locale;
    }
    QLocale::setDefault(before);

    MarkingTranslator translator;
    // The function translates when called, so no events need sending, but the translator has to
    // stay installed until the last call.
    QCoreApplication::installTranslator(&translator);
    EXPECT_EQ(fwup::download_and_install_text(0),
              MarkingTranslator::marked("QCoreApplication", "<b>DOWNLOAD AND INSTALL</b>"));
    // A string argument fills %L1 unchanged, so "2.00" has to be written in the format of the
    // restored locale.
    EXPECT_EQ(
        fwup::download_and_install_text(2000000),
        MarkingTranslator::marked("QCoreApplication", "<b>DOWNLOAD AND INSTALL</b> (%L1MB)").arg("2.00"));
    QCoreApplication::removeTranslator(&translator);
}

} // namespace
} // namespace cvu::test
