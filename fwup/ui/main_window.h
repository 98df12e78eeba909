#pragma once

#include "fwup/core/detector_upgrade_readiness_checker.h"
#include "fwup/core/firmware_update_state_machine.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <memory>

namespace Ui {
class MainWindow;
}

namespace fwup {

class FirmwareIntake;
class UserPromptDialog;

// The application's only window: one page per state of the update flow, which it polls every 100 ms; the
// controls that install, download or restore firmware; drops of firmware files into the catalog; a
// language menu; and a refusal to close while firmware is being installed.
class MainWindow : public QWidget {
    Q_OBJECT

public:
    MainWindow(FirmwareUpdateStateMachine& stateMachine, FirmwareIntake& intake, QWidget* parent = nullptr,
               Qt::WindowFlags flags = {});
    ~MainWindow() override;

    void addTranslatedLanguage(QString const& code, QString const& name, QPixmap const& flag);
    void setLanguageFlagIcon(QPixmap const& flag);
    // Fills the pages with sample values from the next retranslation on.
    void setScreenshotMode(bool enabled);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void languageChangeRequested(QString const& langCode);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    using State = FirmwareUpdateStateMachine::State;
    using Readiness = DetectorUpgradeReadinessChecker::ReadinessStatus;
    struct Private;

    void showPageForState(State state, bool fromStateChange);
    void onStateMachineStateChanged(State state);
    void showPage(QWidget* page);
    void showDetectorIdentifiedText(QString const& detectorName);
    void keepServiceLinkFixed();
    void applyStyleSheet();
    void retranslateControls();

    void chooseUpdatePageToShow(bool fromStateChange);
    void showDetectorUpToDatePage(bool fromStateChange);
    void showUpdateAvailablePage(ComponentVersions const& current, ComponentVersions const& latest,
                                 bool supported, Readiness readiness, bool coilWarning);
    void showUpdateDownloadAvailablePage(ComponentVersions const& current, ComponentVersions const& latest,
                                         int downloadSize);
    void showRestoreAPreviousUpdateVersionPage(ISystemIdentity const& identity, bool fromStateChange);
    void onRestorePageComboBoxIndexChanged(int index);
    void onRestorePageGoButtonClicked();
    void onRestorePageCancelButtonClicked();
    void onMoreOptionsButtonClicked();
    void onDownloadProgress(int percent);
    void onInstallProgress(bool determinate, int percent);

    void onAboutButtonClicked();
    void onLanguageButtonClicked();
    QPoint languageMenuPosition(QSize const& menuSize) const;
    void openServiceSupportPage();
    void showPrompt(QString const& text);
    void refuseDroppedFiles(QStringList const& names);
    // A prompt of the window's that deletes itself once closed.
    UserPromptDialog* newPrompt();
    void showScreenshotSamples();

    std::unique_ptr<Ui::MainWindow> form_;
    std::unique_ptr<Private> d_;
};

// "<b>DOWNLOAD AND INSTALL</b>" with the size in megabytes of 1 000 000 bytes, two decimals in the current
// locale's format; without a size for 0 bytes or less.
QString download_and_install_text(int bytes);

// Shows each page in turn and saves it as "cuu_<language>_<page>.png" in the current folder; the last page
// stays shown.
void for_marketing_only___screen_shot_each_screen(char const* languageCode, MainWindow* window);

} // namespace fwup
