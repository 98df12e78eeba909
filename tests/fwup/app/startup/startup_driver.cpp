// The utility's start-up and shutdown, run as a child process by the start-up tests. It adds what a test
// needs to watch a whole run: a family registration with a parser that takes every ".cvb" file, and a
// "close" step (CVU_DRIVER_MODE) that reports the window and closes it as a user would, picks a language
// from the window's menu first, or ends the run without shutting down; "kill-at-registration" kills the
// run in the middle of its start-up, and "idle" leaves it running until the test kills it. Two modes keep
// the program busy with a file for a test that kills it: "record-file" remembers one new detector after
// the other in the detector record file, and "download" fetches the update service's latest Pellam
// firmware into the bundle's firmware folder, then closes the window. "pictures" reports the pixel ratio
// and size of every picture the window and its About dialog show, and whether the application and the window
// carry the brand's icon, then closes.

#include "fwup/app/application.h"
#include "fwup/contracts/firmware_file_parser.h"
#include "fwup/core/detector_support.h"
#include "fwup/core/global_registries.h"
#include "fwup/identification/detector_record_file.h"
#include "fwup/identification/pellam_system_identity.h"
#include "fwup/remote/hub2_update_server_firmware_locator.h"
#include "fwup/ui/about_dialog.h"
#include "fwup/ui/artwork.h"
#include "fwup/ui/branding.h"
#include "fwup/ui/main_window.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <cstdlib>

namespace {

class WholeFileCatalogFile : public fwup::IFirmwareCatalogFile {
public:
    explicit WholeFileCatalogFile(QString path)
        : path_(std::move(path))
    {
    }
    QString path() const override { return path_; }
    fwup::ComponentVersions versions() const override { return {}; }
    fwup::DetectorType detectorType() const override { return fwup::DetectorType::PELLAM_MODEL_1; }

private:
    QString path_;
};

class CvbParser : public fwup::FirmwareFileParser {
public:
    std::vector<std::unique_ptr<fwup::IFirmwareCatalogFile>> parseFile(QString const& path) override
    {
        std::vector<std::unique_ptr<fwup::IFirmwareCatalogFile>> found;
        if (path.endsWith(QLatin1String(".cvb"))) {
            qInfo().noquote() << "driver: parsed" << path;
            found.push_back(std::make_unique<WholeFileCatalogFile>(path));
        }
        return found;
    }
};

// What start-up handed to the families, for the modes that work on the data folder or the update service.
fwup::ApplicationConfiguration configuration_seen{QDir(), QUrl(), false};

bool const registered = [] {
    fwup::add_detector_support([](fwup::ApplicationConfiguration const& configuration) {
        configuration_seen = configuration;
        qInfo().noquote() << "driver: registration" << configuration.dataDirectory.absolutePath()
                          << configuration.updateServerUrl.toString() << configuration.useProductionKeys;
        fwup::global_firmware_file_parser_registry().append(QSharedPointer<CvbParser>::create());
        if (qEnvironmentVariable("CVU_DRIVER_MODE") == QLatin1String("kill-at-registration"))
            std::raise(SIGKILL);
    });
    return true;
}();

QWidget* main_window()
{
    for (auto* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("MainWindow"))
            return widget;
    return nullptr;
}

void report_and_close()
{
    auto* window = main_window();
    if (!window)
        std::abort();
    qInfo().noquote() << "driver: title" << window->windowTitle();
    qInfo().noquote() << "driver: flags" << QString::number(window->windowFlags().toInt(), 16);
    qInfo().noquote() << "driver: visible" << window->isVisible();
    qInfo().noquote() << "driver: position" << window->frameGeometry().x() << window->frameGeometry().y();
    qInfo().noquote() << "driver: registries" << fwup::global_detector_locator_registry().size()
                      << fwup::global_detector_identifier_registry().size()
                      << fwup::global_detector_updater_registry().size()
                      << fwup::global_firmware_image_extractor_registry().size()
                      << fwup::legacy_catalog_manager_registry().size();
    QApplication::closeAllWindows();
}

void report_pictures()
{
    auto* window = main_window();
    if (!window)
        std::abort();
    AboutDialog about(window);
    about.show();
    QCoreApplication::processEvents();
    for (auto* shown : {window, static_cast<QWidget*>(&about)})
        for (auto const* label : shown->findChildren<QLabel*>())
            if (auto const picture = label->pixmap(); !picture.isNull())
                qInfo().noquote() << "driver: picture" << label->objectName() << picture.devicePixelRatio()
                                  << picture.deviceIndependentSize().toSize();
    // The icon as a window shows it, against the brand's icon at the screen's pixel ratio.
    auto const brandIcon = fwup::artwork_pixmap(fwup::selected_branding.iconPath).toImage();
    auto const isBrandIcon = [&brandIcon](QIcon const& icon) {
        auto const shown = icon.pixmap(brandIcon.deviceIndependentSize().toSize()).toImage();
        return shown.convertToFormat(brandIcon.format()) == brandIcon;
    };
    qInfo().noquote() << "driver: brand icon" << isBrandIcon(QApplication::windowIcon())
                      << isBrandIcon(window->windowIcon());
}

// As the Pellam identifier records each detector it identifies.
void record_detectors_one_after_the_other()
{
    auto* next = new QTimer(qApp);
    QObject::connect(next, &QTimer::timeout, [number = 0]() mutable {
        auto const serialNumber = QStringLiteral("DRV-%1").arg(number++);
        fwup::update_detector_serial_number_and_name(
            configuration_seen.dataDirectory.filePath(fwup::DETECTOR_RECORD_FILE_NAME), serialNumber,
            QString::number(number), QStringLiteral("Ombrel"));
        qInfo().noquote() << "driver: recorded" << serialNumber;
    });
    next->start(0);
}

// The name the update service knows the detector by, as the download tests' service does.
constexpr auto DOWNLOADED_DETECTOR_NAME = "PELLAM1";

void download_the_latest_firmware()
{
    auto* locator = new fwup::Hub2UpdateServerFirmwareLocator(fwup::DetectorType::PELLAM_MODEL_1,
                                                              QLatin1String(DOWNLOADED_DETECTOR_NAME),
                                                              configuration_seen.updateServerUrl);
    locator->setParent(qApp);
    QObject::connect(locator, &fwup::RemoteFirmwareLocator::searchFinished, [locator] {
        auto* downloader = locator->latestVersionDownloader().release();
        if (!downloader) {
            qInfo().noquote() << "driver: nothing offered";
            QApplication::closeAllWindows();
            return;
        }
        downloader->setParent(qApp);
        downloader->targetPath =
            QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources/firmware/downloaded.cvb");
        QObject::connect(downloader, &fwup::FirmwareDownloader::finished, [](bool success) {
            qInfo().noquote() << "driver: download finished" << success;
            QApplication::closeAllWindows();
        });
        downloader->startDownloadImpl();
    });
    fwup::RxaComponentIdentity pod;
    pod.detectorType = fwup::DetectorType::PELLAM_MODEL_1;
    locator->startSearchForLatestVersion(
        fwup::PellamSystemIdentity(std::nullopt, pod, fwup::DetectorType::PELLAM_MODEL_1));
}

// Runs when the application object is made, so the timers fire once its event loop runs.
void schedule_the_end()
{
    auto const mode = qEnvironmentVariable("CVU_DRIVER_MODE");
    if (mode == QLatin1String("crash")) {
        QTimer::singleShot(0, [] { std::_Exit(3); });
    } else if (mode == QLatin1String("screenshots")) {
        auto* poll = new QTimer(qApp);
        QObject::connect(poll, &QTimer::timeout, [] {
            if (QFile::exists(QStringLiteral("cuu_zh_11.png")))
                report_and_close();
        });
        poll->start(20);
    } else if (mode == QLatin1String("choose-language")) {
        // What the language menu asks for when the user picks the language.
        QTimer::singleShot(0, [] {
            auto* window = qobject_cast<fwup::MainWindow*>(main_window());
            if (!window)
                std::abort();
            emit window->languageChangeRequested(qEnvironmentVariable("CVU_DRIVER_LANGUAGE"));
            report_and_close();
        });
    } else if (mode == QLatin1String("pictures")) {
        QTimer::singleShot(0, [] {
            report_pictures();
            report_and_close();
        });
    } else if (mode == QLatin1String("close")) {
        QTimer::singleShot(0, report_and_close);
    } else if (mode == QLatin1String("record-file")) {
        QTimer::singleShot(0, record_detectors_one_after_the_other);
    } else if (mode == QLatin1String("download")) {
        QTimer::singleShot(0, download_the_latest_firmware);
    }
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(schedule_the_end)

int main(int argc, char** argv)
{
    return fwup::run_application(argc, argv);
}
