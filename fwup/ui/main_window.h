#pragma once

#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QWidget>

class QLabel;
class QMenu;
class QStackedWidget;
class QToolButton;

namespace fwup {

class FirmwareCatalog;
class FirmwareUpdateStateMachine;

// The application's only window: one page per state of the update flow, polled every 100 ms, a language
// menu, and a refusal to close while firmware is being installed.
class MainWindow : public QWidget {
    Q_OBJECT

public:
    MainWindow(FirmwareUpdateStateMachine& stateMachine, FirmwareCatalog& catalog, QWidget* parent = nullptr);
    ~MainWindow() override;

    void addTranslatedLanguage(QString const& code, QString const& nativeName, QPixmap const& flag);
    void setLanguageFlagIcon(QPixmap const& flag);
    void setScreenshotMode(bool enabled);

    QStackedWidget* pages() const { return pages_; }

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void languageChangeRequested(QString const& langCode);

private:
    void showState();

    FirmwareUpdateStateMachine& stateMachine_;
    QTimer pollTimer_;
    QStackedWidget* pages_;
    QToolButton* languageButton_;
    QMenu* languageMenu_;
};

// Shows each page in turn and saves it as "cuu_<language>_<page>.png" in the current folder.
void for_marketing_only___screen_shot_each_screen(char const* languageCode, MainWindow& window);

} // namespace fwup
