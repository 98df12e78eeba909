#include "fwup/ui/main_window.h"

#include "fwup/core/custom_event_dispatcher.h"
#include "fwup/core/firmware_intake.h"
#include "fwup/ui/about_dialog.h"
#include "fwup/ui/artwork.h"
#include "fwup/ui/branding.h"
#include "fwup/ui/label_button.h"
#include "fwup/ui/style_sheet.h"
#include "fwup/ui/user_prompt_dialog.h"
#include "ui_main_window.h"

#include <QAbstractItemView>
#include <QActionGroup>
#include <QApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace fwup {

namespace {

using State = FirmwareUpdateStateMachine::State;
using AvailableFirmware = FirmwareUpdateStateMachine::AvailableFirmware;
using Readiness = DetectorUpgradeReadinessChecker::ReadinessStatus;

constexpr int POLL_INTERVAL_MS = 100;
constexpr auto MAKER_SMALL_LOGO_PATH = ":/CVL-logo-small.png";
// Before the detector identifier's filter, so that a refused close reaches nobody else.
constexpr int EVENT_FILTER_PRIORITY = 1;
constexpr QSize LANGUAGE_FLAG_SIZE{36, 24};
// Room around the flag for the focus ring of the style sheet's label-buttons.
constexpr int FOCUS_RING_WIDTH = 2;
// Eleven languages with flags of 30 by 20 fit above the flag at the window's bottom.
constexpr int MENU_FLAG_WIDTH = 30;
// Screenshot mode shows every page as for a detector of this family on 6.1.0 offered 6.2.0 and able to go
// back to 6.0.0, a 3.5 MB download, and 20 percent of a download and of an installation.
constexpr int SCREENSHOT_DOWNLOAD_SIZE = 3500000;
constexpr int SCREENSHOT_PERCENT = 20;
constexpr auto SCREENSHOT_DETECTOR = DetectorType::PELLAM_MODEL_1;
constexpr auto SCREENSHOT_CURRENT_VERSION = "6.1.0";
constexpr auto SCREENSHOT_NEW_VERSION = "6.2.0";
constexpr auto SCREENSHOT_PREVIOUS_VERSION = "6.0.0";
constexpr double BYTES_PER_MEGABYTE = 1000000.0;

struct StatePage {
    State state;
    QWidget* Ui::MainWindow::*page;
};

// The page of each state that has one page of its own; states 4 and 5 choose among the update pages.
constexpr std::array<StatePage, 9> STATE_PAGES{{
    {State::SEARCHING_FOR_DETECTOR, &Ui::MainWindow::pagePleaseConnect},
    {State::MULTIPLE_DETECTORS_FOUND, &Ui::MainWindow::pageMultiDetected},
    {State::SEARCHING_FOR_UPDATES, &Ui::MainWindow::pageIdentified},
    {State::DOWNLOADING_FIRMWARE, &Ui::MainWindow::pageDownloading},
    {State::EXTRACTING_FIRMWARE, &Ui::MainWindow::pageExtracting},
    {State::INSTALLING_FIRMWARE, &Ui::MainWindow::pageInstalling},
    {State::SUCCEEDED, &Ui::MainWindow::pageInstallationComplete},
    {State::CONTINUING_INCOMPLETE_UPDATE, &Ui::MainWindow::pageInstalling},
    {State::FAILED, &Ui::MainWindow::pageInstallationFailed},
}};

// Buttons side by side, which take one width.
constexpr std::array<std::pair<QPushButton * Ui::MainWindow::*, QPushButton * Ui::MainWindow::*>, 2>
    PAIRED_BUTTONS{{
        {&Ui::MainWindow::updatesAvailPageInstallButton, &Ui::MainWindow::updatesAvailPageQuitButton},
        {&Ui::MainWindow::installFailedTryAgainButton, &Ui::MainWindow::installFailedQuitButton},
    }};

// The language menu's flags at a size that shows them: a style sheet gives a menu's icons their room but
// not the size they are drawn at. Space chooses the highlighted language, as Enter does.
class LanguageMenuStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, QStyleOption const* option, QWidget const* widget) const override
    {
        return metric == PM_SmallIconSize ? MENU_FLAG_WIDTH
                                          : QProxyStyle::pixelMetric(metric, option, widget);
    }

    int styleHint(StyleHint hint, QStyleOption const* option, QWidget const* widget,
                  QStyleHintReturn* returnData) const override
    {
        return hint == SH_Menu_SpaceActivatesItem ? true
                                                  : QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// An icon-only control says what it does to a pointer and to assistive technology.
void describe(QWidget* control, QString const& description)
{
    control->setToolTip(description);
    control->setAccessibleName(description);
}

bool runs_firmware_of(ComponentVersions const& versions, UpgradeableComponent component)
{
    return versions.value(component) != Version{};
}

bool warns_about_coil(DetectorType type)
{
    return type == DetectorType::VORNIK_MODEL_1 || type == DetectorType::VORNIK_MODEL_2 ||
           type == DetectorType::VORNIK_MODEL_3;
}

QString current_version_text(ComponentVersions const& versions)
{
    return MainWindow::tr("Current software version: %1").arg(component_versions_text(versions));
}

QString new_version_text(ComponentVersions const& versions)
{
    return MainWindow::tr("New software version: %1").arg(component_versions_text(versions));
}

// Why the detector cannot be upgraded now; empty when it can.
QString readiness_problem(Readiness readiness)
{
    switch (readiness) {
    case Readiness::BATTERY_STATUS_CHECK_FAILED:
        return MainWindow::tr("Battery Status Check Failed. Restart the detector then retry.");
    case Readiness::BATTERY_LOW:
        return MainWindow::tr("Battery Low. Please charge your detector then retry.");
    default:
        return {};
    }
}

// Why an installation failed, where the same refusal would follow a retry; empty when no such reason is
// known.
QString installation_failure_text(InstallationFailure cause)
{
    switch (cause) {
    case InstallationFailure::UPGRADE_REFUSED:
        return MainWindow::tr("The detector does not allow an update at the moment, for example because its "
                              "battery is low.");
    case InstallationFailure::SETTINGS_NOT_STORABLE:
        return MainWindow::tr("The detector cannot keep its settings for this older software version.");
    case InstallationFailure::CHECK_NOT_CONFIRMED:
        return MainWindow::tr("The detector did not confirm its new software. TRY AGAIN checks it again.");
    default:
        return {};
    }
}

// A text still waiting for its value, on a page this run has not built, gets the sample.
void fill_placeholder(QLabel* label, char const* sample)
{
    if (label->text().contains(QLatin1String("%1")))
        label->setText(label->text().arg(QLatin1String(sample)));
}

// Shows the reason, or hides the label when there is none; says whether the detector is ready.
bool show_readiness(QLabel* label, Readiness readiness)
{
    auto const problem = readiness_problem(readiness);
    label->setText(problem);
    label->setVisible(!problem.isEmpty());
    return problem.isEmpty();
}

} // namespace

struct MainWindow::Private {
    struct Language {
        QPixmap flag;
        QString name;
        QString code;
    };

    Private(FirmwareUpdateStateMachine& machine, FirmwareIntake& firmwareIntake)
        : stateMachine(machine)
        , intake(firmwareIntake)
    {
        pollTimer.setInterval(POLL_INTERVAL_MS);
        QObject::connect(&pollTimer, &QTimer::timeout, &stateMachine, &FirmwareUpdateStateMachine::poll);
    }

    FirmwareUpdateStateMachine& stateMachine;
    FirmwareIntake& intake;
    QTimer pollTimer;
    std::vector<Language> languages;
    QString detectorDisplayName;
    bool showRestorePage = false;
    bool screenshotMode = false;
};

MainWindow::MainWindow(FirmwareUpdateStateMachine& stateMachine, FirmwareIntake& intake, QWidget* parent,
                       Qt::WindowFlags flags)
    // Flags given later would make the window a new native one and restyle every widget of its form again.
    : QWidget(parent, flags)
    , form_(std::make_unique<Ui::MainWindow>())
    , d_(std::make_unique<Private>(stateMachine, intake))
{
    register_application_fonts();
    form_->setupUi(this);
    keepServiceLinkFixed();

    auto& f = *form_;
    f.restorePageComboBox->view()->setAlternatingRowColors(true);
    // The form's sample versions are no firmware: nothing may show them, nor offer them to assistive
    // technology, before the restore page lists the real ones, which the list then fits.
    f.restorePageComboBox->clear();
    f.restorePageComboBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setAcceptDrops(true);
    f.languageLabel->hide();
    // Shown only for a failure whose cause is known.
    f.labelInstallFailedCause->hide();
    f.labelInstallingCloseRefused->hide();
    f.languageLabel->setFixedSize(LANGUAGE_FLAG_SIZE.grownBy(QMargins() + FOCUS_RING_WIDTH));
    f.languageLabel->setScaledContents(true);

    CustomEventDispatcher::instance()->addEventFilter(this, EVENT_FILTER_PRIORITY);
    // The help after a failure is read after the way forward.
    setTabOrder(f.installFailedQuitButton, f.labelnstallFailedContactServiceCentre);
    // The heading names the list for assistive technology.
    f.labelRestoreAPreviousUpdateVersion->setBuddy(f.restorePageComboBox);
    // Enter presses a focused button, as it does in a dialog.
    for (auto* button : f.root->findChildren<QPushButton*>())
        button->setAutoDefault(true);
    // The window keeps the focus until the user moves it, so that no control shows a focus nobody gave it.
    setFocusPolicy(Qt::ClickFocus);
    setFocus();
    // A new page would otherwise hand the focus of a control it hid to its own first control.
    connect(f.stackedWidget, &QStackedWidget::currentChanged, this, [this] {
        auto const* focused = QApplication::focusWidget();
        if (focused && form_->stackedWidget->isAncestorOf(focused))
            setFocus();
    });
    retranslateControls();

    connect(&stateMachine, &FirmwareUpdateStateMachine::stateChanged, this,
            &MainWindow::onStateMachineStateChanged);
    stateMachine.initiateUpdateProcess();
    d_->pollTimer.start();

    qDebug().noquote() << QStringLiteral("Using %1 logo").arg(selected_branding.key);
    f.mainLogoLabel->setPixmap(artwork_pixmap(selected_branding.logoPath));
    // The form's own pictures are 1x only.
    f.corvaneLogoLabel->setPixmap(artwork_pixmap(QLatin1String(MAKER_SMALL_LOGO_PATH)));
    // What the logos show, the detector's name among it, is said to assistive technology too.
    f.mainLogoLabel->setAccessibleName(logo_name(selected_branding.logoPath));
    f.corvaneLogoLabel->setAccessibleName(logo_name(QLatin1String(MAKER_SMALL_LOGO_PATH)));
    f.aboutButtonLabel->setPixmap(artwork_pixmap(QStringLiteral(":/about.png")));
    f.moreOptionsButtonLabel->setPixmap(artwork_pixmap(QStringLiteral(":/more-options.png")));
    setWindowIcon(application_icon());

    connect(&stateMachine, &FirmwareUpdateStateMachine::downloadProgress, this,
            &MainWindow::onDownloadProgress);
    connect(&stateMachine, &FirmwareUpdateStateMachine::installProgress, this,
            &MainWindow::onInstallProgress);

    for (auto* quit : {f.upToDatePageQuitButton, f.updatesAvailPageQuitButton, f.dlAvailPageQuitButton,
                       f.installCompletePageQuitButton, f.installFailedQuitButton})
        connect(quit, &QPushButton::clicked, this, &QWidget::close);
    connect(f.updatesAvailPageInstallButton, &QPushButton::clicked, this,
            [this] { d_->stateMachine.selectLatestFirmwareToUpgrade(); });
    for (auto* cancel : {f.restorePageCancelButton, f.restorePageCancelGoldButton})
        connect(cancel, &QPushButton::clicked, this, &MainWindow::onRestorePageCancelButtonClicked);
    connect(f.installFailedTryAgainButton, &QPushButton::clicked, &stateMachine,
            &FirmwareUpdateStateMachine::initiateUpdateProcess);
    connect(f.restorePageComboBox, &QComboBox::currentIndexChanged, this,
            &MainWindow::onRestorePageComboBoxIndexChanged);

    connect(f.aboutButtonLabel, &LabelButton::pressed, this, &MainWindow::onAboutButtonClicked);
    connect(f.moreOptionsButtonLabel, &LabelButton::pressed, this, &MainWindow::onMoreOptionsButtonClicked);
    connect(f.dlAvailPageDlAndInstallButtonLabel, &LabelButton::pressed, &stateMachine,
            &FirmwareUpdateStateMachine::selectLatestFirmwareToUpgrade);
    connect(f.restorePageGoButtonLabel, &LabelButton::pressed, this,
            &MainWindow::onRestorePageGoButtonClicked);
    connect(f.languageLabel, &LabelButton::pressed, this, &MainWindow::onLanguageButtonClicked);
    connect(f.labelnstallFailedContactServiceCentre, &QLabel::linkActivated, this,
            &MainWindow::openServiceSupportPage);
}

MainWindow::~MainWindow()
{
    // The dispatcher must not hand events to a window that is half destroyed.
    CustomEventDispatcher::instance()->removeEventFilter(this);
}

// ---- Pages of the states --------------------------------------------------------------------------------

void MainWindow::onStateMachineStateChanged(State state)
{
    qDebug() << "Entered state:" << display_name(state);
    showPageForState(state, true);
}

void MainWindow::showPageForState(State state, bool fromStateChange)
{
    auto& machine = d_->stateMachine;
    switch (state) {
    case State::NO_UPDATES_AVAILABLE:
        showDetectorUpToDatePage(fromStateChange);
        return;
    case State::AWAIT_FIRMWARE_SELECTION:
        // A new offer starts on the update pages.
        if (fromStateChange)
            d_->showRestorePage = false;
        chooseUpdatePageToShow(fromStateChange);
        return;
    case State::SEARCHING_FOR_UPDATES: {
        auto const* identity = machine.systemIdentity();
        d_->detectorDisplayName =
            identity ? QString::fromUtf8(detector_type_display_name(identity->detectorType())) : QString();
        showDetectorIdentifiedText(d_->detectorDisplayName);
        break;
    }
    case State::DOWNLOADING_FIRMWARE:
        onDownloadProgress(fromStateChange ? 0 : machine.downloadPercent());
        break;
    case State::INSTALLING_FIRMWARE:
    case State::CONTINUING_INCOMPLETE_UPDATE:
        // Busy until the installation reports a first percentage.
        if (fromStateChange)
            onInstallProgress(false, 0);
        else
            onInstallProgress(machine.installDeterminate(), machine.installPercent());
        // Why the window stays open is said once it refused to close, for as long as this page shows.
        if (form_->stackedWidget->currentWidget() != form_->pageInstalling)
            form_->labelInstallingCloseRefused->hide();
        break;
    case State::FAILED: {
        auto const cause = installation_failure_text(machine.installationFailure());
        form_->labelInstallFailedCause->setText(cause);
        form_->labelInstallFailedCause->setVisible(!cause.isEmpty());
        break;
    }
    default:
        break;
    }
    auto const entry = std::find_if(STATE_PAGES.cbegin(), STATE_PAGES.cend(),
                                    [state](StatePage const& candidate) { return candidate.state == state; });
    if (entry != STATE_PAGES.cend())
        showPage((*form_).*(entry->page));
}

void MainWindow::showPage(QWidget* page)
{
    form_->stackedWidget->setCurrentWidget(page);
    form_->moreOptionsButtonLabel->hide();
}

void MainWindow::showDetectorIdentifiedText(QString const& detectorName)
{
    form_->labelDetectorIdentifiedCheckingForUpdates->setText(
        QCoreApplication::translate("MainWindow", "%1 identified.\n\nChecking for updates...")
            .arg(detectorName));
}

// Texts the form does not set: the descriptions of the icon-only controls, and the widths of paired
// buttons, which follow their texts.
void MainWindow::retranslateControls()
{
    auto& f = *form_;
    describe(f.aboutButtonLabel, tr("About %1").arg(QGuiApplication::applicationDisplayName()));
    describe(f.languageLabel, tr("Language"));
    describe(f.moreOptionsButtonLabel, tr("More options"));

    for (auto const& [first, second] : PAIRED_BUTTONS) {
        auto* a = f.*first;
        auto* b = f.*second;
        a->ensurePolished();
        b->ensurePolished();
        int const width = std::max(a->sizeHint().width(), b->sizeHint().width());
        a->setMinimumWidth(width);
        b->setMinimumWidth(width);
    }
}

// The frame took the sheet of the language at hand when it was made; a language of other fonts or of the
// other writing direction restyles it.
void MainWindow::applyStyleSheet()
{
    auto const sheet = window_style_sheet(QLocale());
    if (form_->root->styleSheet() != sheet)
        form_->root->setStyleSheet(sheet);
}

// Whatever a catalogue writes there, the failure page's link leads to the maker's service page.
void MainWindow::keepServiceLinkFixed()
{
    static QRegularExpression const link(QStringLiteral(R"(href\s*=\s*("[^"]*"|'[^']*'|[^\s>]+))"),
                                         QRegularExpression::CaseInsensitiveOption);
    auto* label = form_->labelnstallFailedContactServiceCentre;
    label->setText(
        label->text().replace(link, QStringLiteral("href=\"%1\"").arg(QLatin1String(SERVICE_SUPPORT_URL))));
}

// ---- The update pages -----------------------------------------------------------------------------------

void MainWindow::chooseUpdatePageToShow(bool fromStateChange)
{
    auto& machine = d_->stateMachine;
    auto const* identity = machine.systemIdentity();
    if (!identity)
        return;
    if (d_->showRestorePage) {
        showRestoreAPreviousUpdateVersionPage(*identity, fromStateChange);
        return;
    }
    auto const latest = machine.getLatestFirmwareVersion();
    auto const readiness = machine.readinessStatus();
    auto current = identity->versions();
    // A detector that cannot vouch for its components is offered the latest firmware.
    auto const valid = identity->componentsValid();
    if (!valid.has_value()) {
        qWarning() << "upgradeable component(s) are not available, clearing version to suggest upgrade";
        current.clear();
    } else if (!*valid) {
        qWarning() << "upgradeable component(s) are not valid, clearing version to suggest upgrade";
        current.clear();
    }
    bool const supported = machine.isDectectorSupported(*identity) && machine.isFirmwareSupported(latest);

    if (compare_component_versions(current, latest.versions) >= 0)
        showDetectorUpToDatePage(fromStateChange);
    else if (latest.requiresDownload)
        showUpdateDownloadAvailablePage(current, latest.versions, latest.downloadSize);
    else
        showUpdateAvailablePage(current, latest.versions, supported, readiness,
                                warns_about_coil(identity->detectorType()));
}

void MainWindow::showDetectorUpToDatePage(bool fromStateChange)
{
    auto const* identity = d_->stateMachine.systemIdentity();
    if (!identity)
        return;
    if (d_->showRestorePage) {
        showRestoreAPreviousUpdateVersionPage(*identity, fromStateChange);
        return;
    }
    form_->upToDatePageCurrentVersionLabel->setText(current_version_text(identity->versions()));
    form_->stackedWidget->setCurrentWidget(form_->pageDetectorUpToDate);
    form_->moreOptionsButtonLabel->show();
}

void MainWindow::showUpdateAvailablePage(ComponentVersions const& current, ComponentVersions const& latest,
                                         bool supported, Readiness readiness, bool coilWarning)
{
    auto& f = *form_;
    bool const runsFirmware = runs_firmware_of(current, UpgradeableComponent::CONTROL_POD_SOFTWARE) ||
                              runs_firmware_of(current, UpgradeableComponent::WIRELESS_MODULE_SOFTWARE);
    if (runsFirmware)
        f.updatesAvailPageCurrentVersionLabel->setText(current_version_text(current));
    f.updatesAvailPageCurrentVersionLabel->setVisible(runsFirmware);
    f.updatesAvailPageInvalidVersionWarningLabel->setVisible(!runsFirmware && coilWarning);
    f.updatesAvailPageVersionWarningLabel->setVisible(!supported);
    f.updatesAvailPageNewVersionLabel->setText(new_version_text(latest));

    bool const ready = show_readiness(f.upgradeAvailablePageReadinessStatusLabel, readiness);
    f.updatesAvailPageInstallButton->setVisible(ready);
    f.moreOptionsButtonLabel->setVisible(readiness != Readiness::BATTERY_LOW);
    f.stackedWidget->setCurrentWidget(f.pageUpdatesAvailable);
}

void MainWindow::showUpdateDownloadAvailablePage(ComponentVersions const& current,
                                                 ComponentVersions const& latest, int downloadSize)
{
    auto& f = *form_;
    bool const runsFirmware = runs_firmware_of(current, UpgradeableComponent::CONTROL_POD_SOFTWARE);
    if (runsFirmware)
        f.dlAvailPageCurrentVersionLabel->setText(current_version_text(current));
    f.dlAvailPageCurrentVersionLabel->setVisible(runsFirmware);
    f.dlAvailPageNewVersionLabel->setText(new_version_text(latest));
    f.dlAvailPageDlAndInstallButtonLabel->setText(download_and_install_text(downloadSize));
    f.stackedWidget->setCurrentWidget(f.pageDownloadUpdateAvailable);
    f.moreOptionsButtonLabel->show();
}

void MainWindow::showRestoreAPreviousUpdateVersionPage(ISystemIdentity const& identity, bool fromStateChange)
{
    auto& f = *form_;
    auto& machine = d_->stateMachine;
    auto const running = identity.versions();
    if (!running.isEmpty())
        f.restorePageCurrentVersionLabel->setText(current_version_text(running));
    f.restorePageCurrentVersionLabel->setVisible(!running.isEmpty());
    bool const detectorSupported = machine.isDectectorSupported(identity);

    auto* list = f.restorePageComboBox;
    if (!fromStateChange) {
        // A language change keeps the list and the selection.
        if (list->count() > 0)
            onRestorePageComboBoxIndexChanged(list->currentIndex());
        f.stackedWidget->setCurrentWidget(f.pageRestoreAPreviousVersion);
        return;
    }

    auto offers = machine.getFirmwareList();
    std::stable_sort(offers.begin(), offers.end(),
                     [](AvailableFirmware const& a, AvailableFirmware const& b) {
                         return compare_component_versions(a.versions, b.versions) < 0;
                     });
    list->clear();
    bool allSupported = true;
    for (auto const& offer : offers) {
        if (offer.versions == running)
            continue;
        list->addItem(component_versions_text(offer.versions), QVariant::fromValue(offer));
        allSupported = allSupported && machine.isFirmwareSupported(offer);
    }

    bool const offered = list->count() > 0;
    f.labelRestoreAPreviousUpdateVersion->setVisible(offered);
    f.labelNoPreviousUpdateVersionsAvailable->setVisible(!offered);
    list->setVisible(offered);
    f.restorePageCancelButton->setVisible(offered);
    f.restorePageCancelGoldButton->setVisible(!offered);
    f.restorePageVersionWarningLabel->setVisible(offered && !(detectorSupported && allSupported));
    if (offered) {
        list->setCurrentIndex(list->count() - 1);
        // The selected item's readiness verdict decides about the action label, also when the index
        // did not change.
        onRestorePageComboBoxIndexChanged(list->currentIndex());
    } else {
        f.restorePageGoButtonLabel->hide();
    }
    f.stackedWidget->setCurrentWidget(f.pageRestoreAPreviousVersion);
}

void MainWindow::onRestorePageComboBoxIndexChanged(int index)
{
    auto& f = *form_;
    // An index without an item gives an entry that needs no download.
    auto const offer = f.restorePageComboBox->itemData(index).value<AvailableFirmware>();
    bool const ready = show_readiness(f.restorePageReadinessStatusLabel, d_->stateMachine.readinessStatus());
    f.restorePageGoButtonLabel->setVisible(ready);
    if (ready)
        f.restorePageGoButtonLabel->setText(
            offer.requiresDownload ? download_and_install_text(offer.downloadSize) : tr("<b>INSTALL</b>"));
}

void MainWindow::onRestorePageGoButtonClicked()
{
    auto const data = form_->restorePageComboBox->currentData();
    if (!data.canConvert<AvailableFirmware>()) {
        qWarning() << "Combo box variant data is not of expected type";
        return;
    }
    d_->stateMachine.selectFirmwareToUpgrade(data.value<AvailableFirmware>().versions);
}

void MainWindow::onRestorePageCancelButtonClicked()
{
    d_->showRestorePage = false;
    chooseUpdatePageToShow(true);
}

void MainWindow::onMoreOptionsButtonClicked()
{
    d_->showRestorePage = true;
    chooseUpdatePageToShow(true);
}

// ---- Progress -------------------------------------------------------------------------------------------

void MainWindow::onDownloadProgress(int percent)
{
    form_->downloadPageProgressLabel->setText(tr("Download progress (%1%)").arg(percent));
    form_->downloadPageProgressBar->setValue(percent);
}

void MainWindow::onInstallProgress(bool determinate, int percent)
{
    auto& f = *form_;
    if (determinate) {
        f.installPageProgressLabel->setText(tr("Installation progress (%1%)").arg(percent));
        f.installPageProgressBar->setValue(percent);
    }
    f.installPageProgressContainer->setVisible(determinate);
    f.installPageActInd->setVisible(!determinate);
}

// ---- Buttons and events ---------------------------------------------------------------------------------

void MainWindow::onAboutButtonClicked()
{
    AboutDialog about(this);
    about.setWindowTitle(tr("About %1").arg(QGuiApplication::applicationDisplayName()));
    about.exec();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Leaving mid-installation would leave a half-flashed detector; once the run has ended, failed or
    // been given up the window closes, whatever page it still shows.
    if (watched != this || event->type() != QEvent::Close)
        return false;
    auto const state = d_->stateMachine.currentState();
    if (state != State::INSTALLING_FIRMWARE && state != State::CONTINUING_INCOMPLETE_UPDATE)
        return false;
    event->ignore();
    form_->labelInstallingCloseRefused->show();
    return true;
}

// Whatever the catalogue's link says, the maker's service page; the user learns where it is when no browser
// opens it.
void MainWindow::openServiceSupportPage()
{
    auto const page = QString::fromLatin1(SERVICE_SUPPORT_URL);
    if (!QDesktopServices::openUrl(QUrl(page)))
        showPrompt(
            tr("The page of the Corvane service centre could not be opened. Its address is:\n%1").arg(page));
}

// ---- Dropped firmware -----------------------------------------------------------------------------------

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (d_->stateMachine.currentState() != State::SEARCHING_FOR_DETECTOR)
        return;
    auto const urls = event->mimeData()->urls();
    if (std::any_of(urls.cbegin(), urls.cend(), [](QUrl const& url) { return url.isLocalFile(); }))
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    auto const* mime = event->mimeData();
    if (!mime->hasUrls())
        return;
    QStringList paths;
    for (auto const& url : mime->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    if (paths.isEmpty())
        return;
    // Read on the intake's thread: the window goes on while a large file is read.
    d_->intake.takeFiles(paths, this, [this](QStringList const& refusedPaths) {
        if (refusedPaths.isEmpty())
            return;
        QStringList names;
        for (auto const& path : refusedPaths)
            names << QFileInfo(path).fileName();
        refuseDroppedFiles(names);
    });
}

// Told without holding up the drop, which the platform may still be finishing.
void MainWindow::refuseDroppedFiles(QStringList const& names)
{
    qInfo() << "Dropped files hold no firmware:" << names;
    auto* prompt = newPrompt();
    prompt->setPromptList(tr("Not a firmware file:\n%1"), names);
    prompt->open();
}

void MainWindow::showPrompt(QString const& text)
{
    auto* prompt = newPrompt();
    prompt->setPromptText(text);
    prompt->open();
}

UserPromptDialog* MainWindow::newPrompt()
{
    auto* prompt = new UserPromptDialog(this);
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    return prompt;
}

// ---- Languages and screenshots --------------------------------------------------------------------------

void MainWindow::addTranslatedLanguage(QString const& code, QString const& name, QPixmap const& flag)
{
    d_->languages.push_back({flag, name, code});
    form_->languageLabel->show();
}

void MainWindow::setLanguageFlagIcon(QPixmap const& flag)
{
    form_->languageLabel->setPixmap(flag);
}

void MainWindow::setScreenshotMode(bool enabled)
{
    d_->screenshotMode = enabled;
}

void MainWindow::onLanguageButtonClicked()
{
    LanguageMenuStyle style;
    // A child of the frame, so that the window's style sheet dresses it.
    QMenu menu(form_->root);
    menu.setStyle(&style);
    QActionGroup current(&menu);
    for (auto const& language : d_->languages) {
        auto* action = menu.addAction(QIcon(language.flag), language.name);
        action->setData(language.code);
        action->setCheckable(true);
        action->setChecked(QLocale(language.code).language() == QLocale().language());
        current.addAction(action);
    }
    // Opened on the current language, which the keys then move from or choose.
    menu.setActiveAction(current.checkedAction());
    // Its size as the style sheet makes it.
    menu.ensurePolished();
    auto const* chosen = menu.exec(languageMenuPosition(menu.sizeHint()));
    if (chosen)
        emit languageChangeRequested(chosen->data().toString());
}

// Above the flag, which sits at the window's bottom edge, from the flag's leading edge and within the window.
QPoint MainWindow::languageMenuPosition(QSize const& menuSize) const
{
    auto const* label = form_->languageLabel;
    QRect const window(mapToGlobal(QPoint(0, 0)), size());
    QRect const flag(label->mapToGlobal(QPoint(0, 0)), label->size());
    int const leading = isRightToLeft() ? flag.right() + 1 - menuSize.width() : flag.left();
    int const x = std::max(window.left(), std::min(leading, window.right() + 1 - menuSize.width()));
    int const y = std::max(window.top(), flag.top() - menuSize.height());
    return {x, y};
}

void MainWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    form_->retranslateUi(this);
    keepServiceLinkFixed();
    applyStyleSheet();
    retranslateControls();
    showPageForState(d_->stateMachine.currentState(), false);
    showDetectorIdentifiedText(d_->detectorDisplayName);
    if (d_->screenshotMode)
        showScreenshotSamples();
}

void MainWindow::showScreenshotSamples()
{
    auto& f = *form_;
    // A restore page never built shows both of its headings in one place and an empty list; the sample has a
    // version in its list, whose action label the sample below then names.
    if (f.labelNoPreviousUpdateVersionsAvailable->isVisibleTo(f.pageRestoreAPreviousVersion) &&
        f.labelRestoreAPreviousUpdateVersion->isVisibleTo(f.pageRestoreAPreviousVersion)) {
        f.labelNoPreviousUpdateVersionsAvailable->hide();
        f.restorePageCancelGoldButton->hide();
        if (f.restorePageComboBox->count() == 0)
            f.restorePageComboBox->addItem(QLatin1String(SCREENSHOT_PREVIOUS_VERSION));
    }
    auto const sample = download_and_install_text(SCREENSHOT_DOWNLOAD_SIZE);
    f.dlAvailPageDlAndInstallButtonLabel->setText(sample);
    f.restorePageGoButtonLabel->setText(sample);
    onDownloadProgress(SCREENSHOT_PERCENT);
    onInstallProgress(true, SCREENSHOT_PERCENT);

    for (auto* label : {f.upToDatePageCurrentVersionLabel, f.updatesAvailPageCurrentVersionLabel,
                        f.dlAvailPageCurrentVersionLabel, f.restorePageCurrentVersionLabel})
        fill_placeholder(label, SCREENSHOT_CURRENT_VERSION);
    for (auto* label : {f.updatesAvailPageNewVersionLabel, f.dlAvailPageNewVersionLabel})
        fill_placeholder(label, SCREENSHOT_NEW_VERSION);
    if (d_->detectorDisplayName.isEmpty())
        showDetectorIdentifiedText(QString::fromUtf8(detector_type_display_name(SCREENSHOT_DETECTOR)));
}

QString download_and_install_text(int bytes)
{
    if (bytes <= 0)
        return QCoreApplication::translate("QCoreApplication", "<b>DOWNLOAD AND INSTALL</b>");
    return QCoreApplication::translate("QCoreApplication", "<b>DOWNLOAD AND INSTALL</b> (%L1MB)")
        .arg(bytes / BYTES_PER_MEGABYTE, 0, 'f', 2);
}

void for_marketing_only___screen_shot_each_screen(char const* languageCode, MainWindow* window)
{
    auto* pages = window->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    if (!pages || pages->count() == 0)
        return;
    for (int index = 0; index < pages->count(); ++index) {
        pages->setCurrentIndex(index);
        // Texts set since the last turn of the event loop are laid out before the picture is taken.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QPixmap picture(window->size());
        window->render(&picture, QPoint(0, 0), QRegion(),
                       QWidget::DrawWindowBackground | QWidget::DrawChildren);
        picture.save(QDir::currentPath() + QStringLiteral("/cuu_%1_%2.png")
                                               .arg(QString::fromUtf8(languageCode))
                                               .arg(index, 2, 10, QLatin1Char('0')));
    }
}

} // namespace fwup
