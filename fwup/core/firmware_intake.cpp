#include "fwup/core/firmware_intake.h"

#include "fwup/contracts/firmware_catalog.h"
#include "fwup/contracts/firmware_file_parser.h"
#include "fwup/core/global_registries.h"
#include "fwup/worker/guarded_call.h"

#include <QDebug>
#include <QDirIterator>
#include <QFileInfo>
#include <QPointer>

#include <exception>
#include <memory>
#include <mutex>
#include <utility>

namespace fwup {

std::size_t add_firmware_from_file(QString const& path, FirmwareCatalog& catalog)
{
    // Read in by the catalog while the parsers check the file, once for all they find in it.
    auto const staging = catalog.stageContent(path);
    std::size_t found = 0;
    auto const parsers = global_firmware_file_parser_registry();
    for (auto const& parser : parsers) {
        try {
            for (auto const& file : parser->parseFile(path)) {
                ++found;
                if (!catalog.addOrUpdateFirmware(*file))
                    qWarning() << "The catalog did not take firmware from" << path;
            }
        } catch (std::exception const& error) {
            qWarning() << "Reading" << path << "for firmware stopped by an exception:" << error.what();
        }
    }
    return found;
}

class FirmwareIntake::SerialisedCatalog : public FirmwareCatalog {
public:
    explicit SerialisedCatalog(FirmwareCatalog& catalog)
        : catalog_(catalog)
    {
    }

    bool addOrUpdateFirmware(IFirmwareCatalogFile const& file) override
    {
        std::lock_guard const lock(mutex_);
        return catalog_.addOrUpdateFirmware(file);
    }

    std::vector<std::unique_ptr<IFirmwareCatalogFile>>
    firmwareForDetector(ISystemIdentity const& identity) override
    {
        std::lock_guard const lock(mutex_);
        return catalog_.firmwareForDetector(identity);
    }

    std::unique_ptr<ContentStaging> stageContent(QString const& path) override
    {
        std::lock_guard const lock(mutex_);
        auto staging = catalog_.stageContent(path);
        return staging ? std::make_unique<SerialisedStaging>(std::move(staging), mutex_) : nullptr;
    }

private:
    // Ends the catalog's staging one call at a time with the others too.
    class SerialisedStaging : public ContentStaging {
    public:
        SerialisedStaging(std::unique_ptr<ContentStaging> staging, std::mutex& mutex)
            : staging_(std::move(staging))
            , mutex_(mutex)
        {
        }
        ~SerialisedStaging() override
        {
            std::lock_guard const lock(mutex_);
            staging_.reset();
        }
        SerialisedStaging(SerialisedStaging const&) = delete;
        SerialisedStaging& operator=(SerialisedStaging const&) = delete;

    private:
        std::unique_ptr<ContentStaging> staging_;
        std::mutex& mutex_;
    };

    FirmwareCatalog& catalog_;
    std::mutex mutex_;
};

FirmwareIntake::FirmwareIntake(FirmwareCatalog& catalog, QObject* parent)
    : QObject(parent)
    , catalog_(std::make_unique<SerialisedCatalog>(catalog))
    , reader_(new QObject)
{
    thread_.setObjectName(QStringLiteral("Firmware intake"));
    reader_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, reader_, &QObject::deleteLater);
    thread_.start();
}

FirmwareIntake::~FirmwareIntake()
{
    // Queued behind every read given so far.
    QMetaObject::invokeMethod(
        reader_, [this] { thread_.quit(); }, Qt::QueuedConnection);
    thread_.wait();
}

FirmwareCatalog& FirmwareIntake::catalog()
{
    return *catalog_;
}

void FirmwareIntake::enqueue(std::function<QStringList()> read, std::function<void(QStringList const&)> then)
{
    ++pending_;
    // This object outlives every read: its destructor waits for them.
    QMetaObject::invokeMethod(
        reader_,
        [this, read = std::move(read), then = std::move(then)] {
            QStringList result;
            guarded("the firmware intake", [&] { result = read(); });
            QMetaObject::invokeMethod(
                this,
                [this, then, result] {
                    if (then)
                        then(result);
                    if (--pending_ == 0)
                        emit settled();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void FirmwareIntake::takeFolder(QString const& folder)
{
    enqueue(
        [this, folder] {
            qDebug() << "Loading firmware from" << folder;
            QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                auto const path = files.next();
                if (!files.fileInfo().isFile())
                    continue;
                qDebug() << "Attempting to parse" << path << "for firmware";
                add_firmware_from_file(path, *catalog_);
            }
            return QStringList();
        },
        {});
}

void FirmwareIntake::takeFiles(QStringList const& paths, QObject* receiver, Refusal refused)
{
    enqueue(
        [this, paths] {
            QStringList withoutFirmware;
            for (auto const& path : paths)
                if (add_firmware_from_file(path, *catalog_) == 0)
                    withoutFirmware << path;
            return withoutFirmware;
        },
        [receiver = QPointer<QObject>(receiver),
         refused = std::move(refused)](QStringList const& withoutFirmware) {
            if (receiver)
                refused(withoutFirmware);
        });
}

} // namespace fwup
