#include "fwup/ui/main_window.h"

#include "fwup/core/custom_event_dispatcher.h"
#include "fwup/core/firmware_update_state_machine.h"

#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace fwup {

namespace {

using State = FirmwareUpdateStateMachine::State;

constexpr int POLL_INTERVAL_MS = 100;
constexpr QSize WINDOW_SIZE{960, 600};
constexpr int STATE_COUNT = static_cast<int>(State::FAILED) + 1;

} // namespace

// The catalog is where dropped firmware will go; this window does not take drops yet.
MainWindow::MainWindow(FirmwareUpdateStateMachine& stateMachine, FirmwareCatalog& /*catalog*/,
                       QWidget* parent)
    : QWidget(parent)
    , stateMachine_(stateMachine)
    , pages_(new QStackedWidget(this))
    , languageButton_(new QToolButton(this))
    , languageMenu_(new QMenu(this))
{
    setObjectName(QStringLiteral("MainWindow"));
    setFixedSize(WINDOW_SIZE);

    languageButton_->setMenu(languageMenu_);
    languageButton_->setPopupMode(QToolButton::InstantPopup);
    for (int state = 0; state < STATE_COUNT; ++state) {
        auto* page = new QLabel(QString::fromLatin1(display_name(static_cast<State>(state))), pages_);
        page->setAlignment(Qt::AlignCenter);
        pages_->addWidget(page);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(languageButton_, 0, Qt::AlignRight);
    layout->addWidget(pages_, 1);

    connect(&stateMachine_, &FirmwareUpdateStateMachine::stateChanged, this, &MainWindow::showState);
    showState();

    CustomEventDispatcher::instance()->addEventFilter(this, 1);
    pollTimer_.setInterval(POLL_INTERVAL_MS);
    connect(&pollTimer_, &QTimer::timeout, &stateMachine_, &FirmwareUpdateStateMachine::poll);
    pollTimer_.start();
    stateMachine_.initiateUpdateProcess();
}

MainWindow::~MainWindow() = default;

void MainWindow::addTranslatedLanguage(QString const& code, QString const& nativeName, QPixmap const& flag)
{
    auto* action = languageMenu_->addAction(QIcon(flag), nativeName);
    connect(action, &QAction::triggered, this, [this, code] { emit languageChangeRequested(code); });
}

void MainWindow::setLanguageFlagIcon(QPixmap const& flag)
{
    languageButton_->setIcon(QIcon(flag));
}

// These pages show only their state's name, so there is no sample content to switch to.
void MainWindow::setScreenshotMode(bool /*enabled*/) {}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Closing mid-installation would leave a half-flashed detector.
    if (watched == this && event->type() == QEvent::Close &&
        stateMachine_.currentState() == State::INSTALLING_FIRMWARE) {
        event->ignore();
        return true;
    }
    return false;
}

void MainWindow::showState()
{
    pages_->setCurrentIndex(static_cast<int>(stateMachine_.currentState()));
}

void for_marketing_only___screen_shot_each_screen(char const* languageCode, MainWindow& window)
{
    auto* pages = window.pages();
    auto const shown = pages->currentIndex();
    for (int index = 0; index < pages->count(); ++index) {
        pages->setCurrentIndex(index);
        window.grab().save(QDir::currentPath() +
                           QStringLiteral("/cuu_%1_%2.png").arg(QLatin1String(languageCode)).arg(index));
    }
    pages->setCurrentIndex(shown);
}

} // namespace fwup
