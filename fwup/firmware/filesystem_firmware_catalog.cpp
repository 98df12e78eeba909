#include "fwup/firmware/filesystem_firmware_catalog.h"

#include "fwup/contracts/catalog_manager.h"
#include "fwup/contracts/firmware_file_parser.h"
#include "fwup/core/damaged_file.h"
#include "fwup/core/global_registries.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <stop_token>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fwup {

namespace {

constexpr auto MANIFEST_FILE_NAME = "firmware_file_catalog.json";
constexpr auto CHECKSUM_KEY = "firmwareMd5Checksum";
constexpr qint64 COPY_CHUNK_SIZE = 64 * 1024;

// The manifest's checksum names a file in the catalog folder, so it must be a bare digest and nothing
// that could lead elsewhere.
bool is_copy_name(QString const& name)
{
    static QRegularExpression const digest(QStringLiteral("^[0-9a-f]{32}$"));
    return digest.match(name).hasMatch();
}

std::optional<QString> md5_of(QFile& file)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return std::nullopt;
    return QString::fromLatin1(hash.result().toHex());
}

// Written under a temporary name in the target's folder and renamed into place, so a copy under the
// digest's name is always whole.
bool copy_whole(QFile& source, QString const& targetPath)
{
    if (!source.seek(0))
        return false;
    QSaveFile target(targetPath);
    if (!target.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk(COPY_CHUNK_SIZE, Qt::Uninitialized);
    for (;;) {
        qint64 const read = source.read(chunk.data(), chunk.size());
        if (read < 0)
            return false;
        if (read == 0)
            break;
        if (target.write(chunk.constData(), read) != read)
            return false;
    }
    return target.commit();
}

// A source's content read in once: hashed and, when asked, copied under a temporary name in the catalog
// folder until its digest, and so its name, is known.
class IncomingCopy {
public:
    IncomingCopy(QDir const& directory, bool copying)
    {
        if (copying)
            file_.emplace(directory.absoluteFilePath(QStringLiteral("incoming-XXXXXX")));
    }

    // Reads the source to its end, unless stopped first. A copy that cannot be written is given up, but
    // the hashing goes on: the catalog may hold the content already.
    void take(QFile& source, std::stop_token const& stop = {})
    {
        copying_ = file_ && file_->open();
        QCryptographicHash hash(QCryptographicHash::Md5);
        QByteArray chunk(COPY_CHUNK_SIZE, Qt::Uninitialized);
        for (;;) {
            qint64 const read = source.read(chunk.data(), chunk.size());
            if (read < 0 || stop.stop_requested())
                return;
            if (read == 0)
                break;
            hash.addData(QByteArrayView(chunk.constData(), read));
            copying_ = copying_ && file_->write(chunk.constData(), read) == read;
        }
        md5_ = QString::fromLatin1(hash.result().toHex());
    }

    // The source's digest, or nothing when it could not be read whole.
    std::optional<QString> const& md5() const { return md5_; }

    // A copy was asked for and has not been named yet.
    bool awaitsName() const { return file_ && !named_; }

    // On disk before it is named, so that a copy under a digest's name is whole even after a crash.
    bool settleAs(QString const& copyPath)
    {
        if (!copying_ || !file_->flush() || ::fsync(file_->handle()) != 0 || !file_->rename(copyPath))
            return false;
        file_->setAutoRemove(false);
        named_ = true;
        return true;
    }

private:
    std::optional<QTemporaryFile> file_;
    bool copying_ = false;
    bool named_ = false;
    std::optional<QString> md5_;
};

// What tells one content of a file from another without reading it: a rewrite changes its size or its
// times, a replacement its inode.
struct FileStamp {
    qint64 size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    ino_t inode = 0;
    dev_t device = 0;
    friend bool operator==(FileStamp const&, FileStamp const&) = default;
};

// Of an open file; one built into the program has no handle, and never changes.
std::optional<FileStamp> stamp_of(QFile const& file)
{
    if (file.handle() < 0)
        return FileStamp{file.size()};
    struct stat status {};
    if (::fstat(file.handle(), &status) != 0)
        return std::nullopt;
    auto const ns = [](timespec const& time) {
        return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
    };
    return FileStamp{status.st_size, ns(status.st_mtim), ns(status.st_ctim), status.st_ino, status.st_dev};
}

// A file's content read in on a thread of its own while the file is parsed, for the adds of the firmware
// found in it. The thread touches nothing but the file and its own temporary copy.
class StagedContent {
public:
    StagedContent(QString const& path, QDir const& directory, bool copying)
        : path_(path)
        , source_(path)
        , incoming_(directory, copying)
    {
        if (!source_.open(QIODevice::ReadOnly))
            return;
        before_ = stamp_of(source_);
        reader_ = std::jthread([this](std::stop_token const& stop) {
            incoming_.take(source_, stop);
            after_ = stamp_of(source_);
            source_.close();
        });
    }

    QString const& path() const { return path_; }

    // The content read in, once it is, while `source` still holds what was read; nothing when the read
    // failed or the file has changed since it began.
    IncomingCopy* claim(QFile const& source)
    {
        if (reader_.joinable())
            reader_.join();
        bool const unchanged = before_ && after_ == before_ && stamp_of(source) == before_;
        return unchanged && incoming_.md5() ? &incoming_ : nullptr;
    }

    // The copy an add found holding this content, or put there; the later adds of it take that as known.
    std::optional<QString> const& placedCopy() const { return placedCopy_; }
    void setPlacedCopy(QString const& copyPath) { placedCopy_ = copyPath; }

private:
    QString path_;
    QFile source_;
    IncomingCopy incoming_;
    std::optional<FileStamp> before_;
    std::optional<FileStamp> after_;
    std::optional<QString> placedCopy_;
    // Last, so that it is stopped and joined before what it works on goes.
    std::jthread reader_;
};

// Whether the copy at `path` still holds the content of that size and digest.
bool holds_content(QString const& path, qint64 size, QString const& md5)
{
    QFile copy(path);
    return copy.size() == size && copy.open(QIODevice::ReadOnly) && md5_of(copy) == md5;
}

} // namespace

struct FilesystemFirmwareCatalog::Private {
    QDir directory;
    QString manifestPath;
    QJsonObject manifest;
    // A damaged manifest is rebuilt from the copies at the first use, once the families have registered
    // their parsers.
    bool rebuildPending = false;
    // Those that live, the latest last.
    std::vector<StagedContent*> stagings;

    class Staging;

    StagedContent* stagingOf(QString const& path) const
    {
        auto const found =
            std::find_if(stagings.rbegin(), stagings.rend(),
                         [&path](StagedContent const* staged) { return staged->path() == path; });
        return found == stagings.rend() ? nullptr : *found;
    }

    bool holdsCopyOfSize(qint64 size) const
    {
        auto const files = directory.entryInfoList(QDir::Files);
        return std::any_of(files.begin(), files.end(), [size](QFileInfo const& file) {
            return is_copy_name(file.fileName()) && file.size() == size;
        });
    }

    bool hasCopy(QJsonObject const& entry) const
    {
        QString const name = entry.value(QLatin1String(CHECKSUM_KEY)).toString();
        return is_copy_name(name) && QFileInfo(directory.filePath(name)).isFile();
    }

    void load()
    {
        QFile file(manifestPath);
        if (!file.exists())
            return;
        QJsonParseError error{};
        QJsonDocument const document = file.open(QIODevice::ReadOnly)
                                           ? QJsonDocument::fromJson(file.readAll(), &error)
                                           : QJsonDocument();
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            keep_damaged_file(manifestPath, QStringLiteral("firmware catalog manifest"));
            rebuildPending = true;
            return;
        }
        manifest = document.object();
        for (QString const& key : manifest.keys()) {
            QJsonArray kept;
            for (auto const& element : manifest.value(key).toArray()) {
                QJsonObject const entry = element.toObject();
                if (hasCopy(entry))
                    kept.append(entry);
                else
                    qDebug() << "No file for" << entry;
            }
            manifest.insert(key, kept);
        }
    }

    // Entries for every copy that still holds its digest's content and that a registered parser reads.
    void rebuildIfPending()
    {
        if (!std::exchange(rebuildPending, false))
            return;
        int rebuilt = 0;
        for (QString const& name : directory.entryList(QDir::Files, QDir::Name)) {
            if (!is_copy_name(name))
                continue;
            QString const path = directory.absoluteFilePath(name);
            QFile copy(path);
            if (!copy.open(QIODevice::ReadOnly) || md5_of(copy) != name) {
                qWarning() << "Leaving out the catalog copy" << path << "whose content is not its name's";
                continue;
            }
            for (auto const& parser : global_firmware_file_parser_registry())
                for (auto const& file : parser->parseFile(path))
                    rebuilt += updateEntries(*file, name) ? 1 : 0;
        }
        qInfo() << "Rebuilt the firmware catalog manifest with" << rebuilt << "entries";
        save();
    }

    bool save() const
    {
        QSaveFile file(manifestPath);
        if (!file.open(QIODevice::WriteOnly)) {
            qDebug() << "Failed to open manifest for saving:" << file.errorString();
            return false;
        }
        QByteArray const json = QJsonDocument(manifest).toJson(QJsonDocument::Indented);
        if (file.write(json) != json.size() || !file.commit()) {
            qWarning() << "Failed to write manifest";
            return false;
        }
        return true;
    }

    // A container's content in the folder, under its digest.
    struct PlacedCopy {
        QString md5;
        QString path;
        bool isNew = false;
    };

    std::optional<PlacedCopy> placeCopy(QString const& path)
    {
        qDebug() << "addOrUpdateFirmware";
        qDebug() << path;
        QFile container(path);
        if (!container.exists()) {
            qDebug() << "Cannot add non-existent file" << path << "to catalog";
            return std::nullopt;
        }
        if (!container.open(QIODevice::ReadOnly)) {
            qDebug() << "Failed to open" << path << "-" << container.errorString();
            return std::nullopt;
        }
        auto* const staged = stagingOf(path);
        IncomingCopy* incoming = staged ? staged->claim(container) : nullptr;
        bool const readAhead = incoming != nullptr;
        // Content equal to a copy's has that copy's size: only then may the copy be there already, and the
        // digest comes first. Otherwise the copy is taken while hashing.
        std::optional<IncomingCopy> readHere;
        if (!readAhead) {
            incoming = &readHere.emplace(directory, !holdsCopyOfSize(container.size()));
            incoming->take(container);
        }
        auto const md5 = incoming->md5();
        if (!md5) {
            qWarning() << "Failed to hash" << path;
            return std::nullopt;
        }

        QString const copyPath = directory.absoluteFilePath(*md5);
        bool const copyIsNew = !QFileInfo::exists(copyPath);
        // A copy is named by its content's digest, but the disk may have changed it since; not since an
        // add of the same reading found it whole or put it there.
        bool const copyIsKnown = readAhead && staged->placedCopy() == copyPath;
        bool const copyDiffers =
            !copyIsNew && !copyIsKnown && !holds_content(copyPath, container.size(), *md5);
        if (copyDiffers)
            qWarning() << "The catalog's copy" << copyPath << "no longer holds its content; replacing it";
        if (copyIsNew || copyDiffers) {
            bool const copied = incoming->awaitsName() && copyIsNew ? incoming->settleAs(copyPath)
                                                                    : copy_whole(container, copyPath);
            if (!copied) {
                qDebug() << "Failed to copy" << path << "to" << copyPath;
                return std::nullopt;
            }
        }
        if (readAhead)
            staged->setPlacedCopy(copyPath);
        return PlacedCopy{*md5, copyPath, copyIsNew};
    }

    // Each file all or nothing, and the manifest saved once for all of them: when the save fails, the
    // manifest and the folder are as before.
    bool add(std::vector<IFirmwareCatalogFile const*> const& files)
    {
        rebuildIfPending();
        struct Container {
            std::optional<PlacedCopy> copy;
            bool taken = false;
        };
        // By path, each placed once for all of its firmware.
        std::map<QString, Container> containers;
        QJsonObject const previousManifest = manifest;
        bool allTaken = true;
        for (auto const* file : files) {
            auto const [found, isNew] = containers.try_emplace(file->path());
            auto& container = found->second;
            if (isNew)
                container.copy = placeCopy(file->path());
            QJsonObject const beforeFile = manifest;
            if (container.copy && updateEntries(*file, container.copy->md5)) {
                container.taken = true;
                continue;
            }
            manifest = beforeFile;
            allTaken = false;
        }
        bool const anyTaken = std::any_of(containers.begin(), containers.end(),
                                          [](auto const& container) { return container.second.taken; });
        bool const saved = !anyTaken || save();
        if (!saved)
            manifest = previousManifest;
        for (auto const& [path, container] : containers)
            if (container.copy && container.copy->isNew && !(saved && container.taken))
                QFile::remove(container.copy->path);
        return saved && allTaken;
    }

    bool updateEntries(IFirmwareCatalogFile const& file, QString const& md5)
    {
        try {
            for (auto const& manager : legacy_catalog_manager_registry())
                manager->updateEntry(manifest, file, md5);
        } catch (std::exception const& error) {
            qInfo("Failed to update firmware entry: %s", error.what());
            return false;
        }
        return true;
    }
};

// Listed by the catalog while it lives, so that the adds from its file find it.
class FilesystemFirmwareCatalog::Private::Staging : public FirmwareCatalog::ContentStaging {
public:
    Staging(Private& catalog, QString const& path, bool copying)
        : catalog_(catalog)
        , content_(path, catalog.directory, copying)
    {
        catalog_.stagings.push_back(&content_);
    }
    ~Staging() override { std::erase(catalog_.stagings, &content_); }
    Staging(Staging const&) = delete;
    Staging& operator=(Staging const&) = delete;

private:
    Private& catalog_;
    StagedContent content_;
};

FilesystemFirmwareCatalog::FilesystemFirmwareCatalog(QDir const& directory)
    : d_(std::make_unique<Private>())
{
    d_->directory = directory;
    d_->manifestPath = directory.absoluteFilePath(QLatin1String(MANIFEST_FILE_NAME));
    if (!d_->directory.mkpath(QStringLiteral("."))) {
        qWarning() << "Failed to create firmware catalog at" << d_->directory.absolutePath();
        return;
    }
    d_->load();
}

FilesystemFirmwareCatalog::~FilesystemFirmwareCatalog()
{
    d_->rebuildIfPending();
    d_->save();
}

bool FilesystemFirmwareCatalog::addOrUpdateFirmware(IFirmwareCatalogFile const& file)
{
    return d_->add({&file});
}

bool FilesystemFirmwareCatalog::addOrUpdateAllFirmware(
    std::vector<std::unique_ptr<IFirmwareCatalogFile>> const& files)
{
    std::vector<IFirmwareCatalogFile const*> adds;
    for (auto const& file : files)
        adds.push_back(file.get());
    return d_->add(adds);
}

std::unique_ptr<FirmwareCatalog::ContentStaging> FilesystemFirmwareCatalog::stageContent(QString const& path)
{
    try {
        return std::make_unique<Private::Staging>(*d_, path, !d_->holdsCopyOfSize(QFileInfo(path).size()));
    } catch (std::exception const& error) {
        // Each add then reads the file itself.
        qWarning() << "Cannot read" << path << "in ahead of its firmware:" << error.what();
        return nullptr;
    }
}

std::vector<std::unique_ptr<IFirmwareCatalogFile>>
FilesystemFirmwareCatalog::firmwareForDetector(ISystemIdentity const& identity)
{
    d_->rebuildIfPending();
    for (auto const& manager : legacy_catalog_manager_registry()) {
        auto files = manager->firmwareFor(identity, d_->directory, d_->manifest);
        if (!files.empty())
            return files;
    }
    return {};
}

} // namespace fwup
