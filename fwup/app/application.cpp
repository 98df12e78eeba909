/*
 * Sets up the program, runs its event loop and stores what the next start reads back. The settings
 * and the log come first; then a firmware catalogue goes into an intake, the intake into a state
 * machine, and those last two into the main window. Language changes at the start, from the window
 * and in a screenshot run all pass through set_language and share one translator. The screenshot
 * run is a chain of timer callbacks, one for each language.
 */
#include "fwup/app/application.h"

#include "fwup/app/first_expose_report.h"
#include "fwup/app/start_settings.h"
#include "fwup/app/startup.h"
#include "fwup/app/termination_signals.h"
#include "fwup/core/custom_event_dispatcher.h"
#include "fwup/core/detector_support.h"
#include "fwup/core/firmware_intake.h"
#include "fwup/core/firmware_update_state_machine.h"
#include "fwup/core/log_message_handler.h"
#include "fwup/firmware/filesystem_firmware_catalog.h"
#include "fwup/ui/branding.h"
#include "fwup/ui/main_window.h"

#include <QApplication>
#include <QDebug>
#include <QLocale>
#include <QStandardPaths>
#include <QTimer>
#include <QTranslator>
#include <QUrl>

#include <cstdio>

namespace fwup {

namespace {

constexpr auto SCREENSHOT_OPTION = "--ss-for-marketing";

// When the switch fails, nothing else changes: title, flag and stored choice stay with the
// language before.
void set_language(QString const& code, QTranslator& translator, MainWindow& window)
{
    if (!switch_language(code, translator))
        return;
    // Writing the same choice again would only cost a settings write at every start.
    if (auto settings = open_settings(); settings.value(QStringLiteral("language")).toString() != code)
        settings.setValue(QStringLiteral("language"), code);
    // Looked up after the switch, so that the title comes from the new catalogue.
    auto const title = QCoreApplication::translate("Application Name", "Corvane Update Utility");
    QGuiApplication::setApplicationDisplayName(title);
    window.setWindowTitle(title);
    window.setLanguageFlagIcon(language_flag(code));
}

// One language per event-loop turn. A new catalogue reaches the window in two posted hops, the
// application's language change and then the window's, which a zero-delay timer may overtake: both are
// delivered before the pictures are taken.
void screenshot_next_language(MainWindow& window, QTranslator& translator, std::size_t index)
{
    // A null receiver means the posted events of every object; the type limits the call to
    // language changes, so other posted work keeps its turn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    for_marketing_only___screen_shot_each_screen(TRANSLATIONS[index].code, &window);
    if (index + 1 == TRANSLATIONS.size())
        return;
    set_language(QString::fromLatin1(TRANSLATIONS[index + 1].code), translator, window);
    // The index is copied because this call has returned by the time the timer fires. The window
    // and the translator are references into run_application, which outlive the event loop.
    QTimer::singleShot(0, &window, [&window, &translator, index] {
        screenshot_next_language(window, translator, index + 1);
    });
}

void open_log_outputs(QString const& logPath)
{
    stdoutFile.open(stdout, QIODevice::WriteOnly);
    logFile.setFileName(logPath);
    logFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
    // Still goes to the handler in place before, so this line does not pass through
    // log_message_handler.
    qDebug() << "Logging to:" << logPath;
    qInstallMessageHandler(log_message_handler);
}

} // namespace

int run_application(int argc, char** argv)
{
    QApplication application(argc, argv);
    // At once: a request to end from outside must end the run as a close of the window does.
    TerminationSignals const terminationSignals;
    // The data folder's path is built from this name and the organisation's, so both are set
    // before it is asked for. Changing either moves the folder. The translated title is only the
    // display name and leaves the path alone.
    QApplication::setApplicationName(QStringLiteral("Corvane Update Utility"));
    QApplication::setOrganizationName(QString::fromLatin1(SETTINGS_ORGANISATION));
    QApplication::setApplicationVersion(QStringLiteral("%1.%2.%3").arg(3).arg(44).arg(2));
    QApplication::setWindowIcon(application_icon());
    application.installEventFilter(CustomEventDispatcher::instance());
    QSettings::setDefaultFormat(QSettings::NativeFormat);

    QDir const dataDirectory(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
    // The lookup above only names the folder; this creates it with its parents, and does no harm
    // where it exists.
    dataDirectory.mkpath(QStringLiteral("."));

    QSettings settings = open_settings();
    open_log_outputs(begin_run(settings, dataDirectory));
    qInfo().noquote() << QCoreApplication::applicationName() << QCoreApplication::applicationVersion()
                      << "starting";
    QUrl const updateServer = update_server_url(settings);
    // A user name or password in the address stays out of the log.
    qInfo().noquote() << "Update service:" << updateServer.toString(QUrl::RemoveUserInfo);

    FilesystemFirmwareCatalog catalog(QDir(dataDirectory.absolutePath() + QStringLiteral("/catalog")));

    ApplicationConfiguration const configuration{dataDirectory, updateServer, true};
    for_each_supported_detector(
        [&configuration](DetectorSupportFunction const& registration) { registration(configuration); });

    // Read while the window comes up; a detector found meanwhile waits for them.
    FirmwareIntake intake(catalog);
    intake.takeFolder(QStringLiteral(":/firmware"));
    // Relative to the executable: from Contents/MacOS in a macOS bundle this leads to
    // Contents/Resources/firmware.
    intake.takeFolder(QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources/firmware"));

    FirmwareUpdateStateMachine stateMachine(intake);
    MainWindow window(stateMachine, intake, nullptr,
                      Qt::Window | Qt::CustomizeWindowHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint);

    add_translated_languages(window);

    QTranslator translator;
    // Installed once, still empty, before the first set_language; later switches reuse the same
    // object.
    QCoreApplication::installTranslator(&translator);
    set_language(choose_language(settings, QLocale().uiLanguages()), translator, window);
    QObject::connect(&window, &MainWindow::languageChangeRequested, &window,
                     [&translator, &window](QString const& code) { set_language(code, translator, window); });

    QObject::connect(&terminationSignals, &TerminationSignals::received, &window, [&window](int number) {
        qInfo().noquote() << "Asked to end by" << TerminationSignals::nameOf(number);
        // Closing instead of quitting lets the window refuse. Once the last window has closed, Qt
        // ends the event loop and the state below is saved.
        QApplication::closeAllWindows();
        if (window.isVisible())
            qInfo() << "The window stays open: it refused to close";
    });

    // Absent on a first start, which keeps the default geometry.
    if (settings.contains(QStringLiteral("window_geometry")))
        window.restoreGeometry(settings.value(QStringLiteral("window_geometry")).toByteArray());
    report_first_expose_when_asked(window);
    window.show();

    QStringList const arguments = QCoreApplication::arguments();
    if (arguments.contains(QLatin1String(SCREENSHOT_OPTION))) {
        window.setScreenshotMode(true);
        // The first pictures are taken under the code of TRANSLATIONS[0], so that entry has to be
        // English to match.
        set_language(QStringLiteral("en"), translator, window);
        QTimer::singleShot(0, &window,
                           [&window, &translator] { screenshot_next_language(window, translator, 0); });
    }

    int const exitCode = QApplication::exec();
    qInfo().noquote() << "Shutting down with exit code" << exitCode;

    // Reached only when the event loop returns; a crash or a kill leaves the stored value as it
    // was.
    settings.setValue(QStringLiteral("clean_shutdown"), true);
    settings.setValue(QStringLiteral("window_geometry"), window.saveGeometry());
    return exitCode;
}

} // namespace fwup
