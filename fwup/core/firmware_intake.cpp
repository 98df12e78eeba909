/*
 * Reads firmware files into a catalog on a thread of its own, one request after another. Each
 * request is queued as a read for that thread; the read may return a follow-up, which is queued
 * back to the intake's own thread to inform the receiver, and a signal tells when no request is
 * left. Parsing and catalog calls happen in the read, through a locking wrapper that other users
 * of the catalog can share meanwhile.
 */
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
#include <iterator>
#include <memory>
#include <mutex>
#include <utility>

namespace fwup {

FirmwareTaken add_firmware_from_file(QString const& path, FirmwareCatalog& catalog)
{
    // Read in by the catalog while the parsers check the file, once for all they find in it.
    auto const staging = catalog.stageContent(path);
    // Collected from all parsers, so that the catalog gets the file's firmware in one call while
    // the staging above is still alive.
    std::vector<std::unique_ptr<IFirmwareCatalogFile>> found;
    auto const parsers = global_firmware_file_parser_registry();
    for (auto const& parser : parsers) {
        // Caught for each parser separately: one that throws adds nothing, and what the others
        // found still counts.
        try {
            auto files = parser->parseFile(path);
            std::move(files.begin(), files.end(), std::back_inserter(found));
        } catch (std::exception const& error) {
            qWarning() << "Reading" << path << "for firmware stopped by an exception:" << error.what();
        }
    }
    if (found.empty())
        return {};
    bool const allTaken = catalog.addOrUpdateAllFirmware(found);
    if (!allTaken)
        qWarning() << "The catalog did not take all the firmware from" << path;
    return {found.size(), allTaken};
}

// Holds one mutex for the length of each call into the wrapped catalog. The mutex is not
// recursive, so the catalog must not call back through this wrapper on the same thread.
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

    bool addOrUpdateAllFirmware(std::vector<std::unique_ptr<IFirmwareCatalogFile>> const& files) override
    {
        std::lock_guard const lock(mutex_);
        return catalog_.addOrUpdateAllFirmware(files);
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
        // A null staging is passed on as null. Otherwise the result refers to this object's mutex,
        // so it must be destroyed before this object is.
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
            // Reset by hand, since members are destroyed after this body, when the lock has
            // already been released.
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
    // A QObject with a parent cannot change threads, which is why reader_ has none; the thread's
    // finished signal gets it deleted instead.
    reader_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, reader_, &QObject::deleteLater);
    thread_.start();
}

// Blocks until the queued reads are done. Follow-ups still queued to this object are then dropped
// with it, so their receivers hear nothing.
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

void FirmwareIntake::enqueue(std::function<std::function<void()>()> read)
{
    ++pending_;
    // This object outlives every read: its destructor waits for them.
    QMetaObject::invokeMethod(
        reader_,
        [this, read = std::move(read)] {
            std::function<void()> then;
            // When the read is stopped by an exception, the follow-up stays empty, but the count
            // below still goes down and settled() can follow.
            guarded("the firmware intake", [&] { then = read(); });
            QMetaObject::invokeMethod(
                this,
                [this, then] {
                    if (then)
                        then();
                    // Counted down after the follow-up, so a read enqueued by it holds settled()
                    // back: the count goes from 1 to 2 and then to 1, not to 0.
                    if (--pending_ == 0)
                        emit settled();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void FirmwareIntake::takeFolder(QString const& folder)
{
    enqueue([this, folder] {
        qDebug() << "Loading firmware from" << folder;
        QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            auto const path = files.next();
            if (!files.fileInfo().isFile())
                continue;
            qDebug() << "Attempting to parse" << path << "for firmware";
            add_firmware_from_file(path, *catalog_);
        }
        return std::function<void()>();
    });
}

// A receiver that still exists is called even when every file held firmware, with an empty list. A
// file whose firmware was found but not taken by the catalog is not listed, since only the number
// found is looked at.
void FirmwareIntake::takeFiles(QStringList const& paths, QObject* receiver, Refusal refused)
{
    enqueue([this, paths, receiver = QPointer<QObject>(receiver), refused = std::move(refused)] {
        QStringList withoutFirmware;
        for (auto const& path : paths)
            if (add_firmware_from_file(path, *catalog_).found == 0)
                withoutFirmware << path;
        return std::function<void()>([receiver, refused, withoutFirmware] {
            // The receiver may have been destroyed while the files were read; the QPointer is then
            // null and the callback is left out.
            if (receiver)
                refused(withoutFirmware);
        });
    });
}

void FirmwareIntake::takeDownload(QString const& path, QObject* receiver,
                                  std::function<void(FirmwareTaken)> taken)
{
    enqueue([this, path, receiver = QPointer<QObject>(receiver), taken = std::move(taken)] {
        // Told also when the reading stopped, as finding nothing: the download waits for its answer.
        FirmwareTaken result;
        guarded("the intake of a download", [&] { result = add_firmware_from_file(path, *catalog_); });
        return std::function<void()>([receiver, taken, result] {
            if (receiver)
                taken(result);
        });
    });
}

} // namespace fwup
