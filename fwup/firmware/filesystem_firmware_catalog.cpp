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
#include <exception>
#include <optional>
#include <unistd.h>
#include <utility>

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

// A copy taken while the source is hashed, in one read of it, under a temporary name in the catalog
// folder until its digest, and so its name, is known.
class IncomingCopy {
public:
    explicit IncomingCopy(QDir const& directory)
        : file_(directory.absoluteFilePath(QStringLiteral("incoming-XXXXXX")))
    {
    }

    // The source's digest, or nothing when it cannot be read. A copy that cannot be written is given up,
    // but the hashing goes on: the catalog may hold the content already.
    std::optional<QString> take(QFile& source)
    {
        copying_ = file_.open();
        QCryptographicHash hash(QCryptographicHash::Md5);
        QByteArray chunk(COPY_CHUNK_SIZE, Qt::Uninitialized);
        for (;;) {
            qint64 const read = source.read(chunk.data(), chunk.size());
            if (read < 0)
                return std::nullopt;
            if (read == 0)
                break;
            hash.addData(QByteArrayView(chunk.constData(), read));
            copying_ = copying_ && file_.write(chunk.constData(), read) == read;
        }
        return QString::fromLatin1(hash.result().toHex());
    }

    // On disk before it is named, so that a copy under a digest's name is whole even after a crash.
    bool settleAs(QString const& copyPath)
    {
        if (!copying_ || !file_.flush() || ::fsync(file_.handle()) != 0 || !file_.rename(copyPath))
            return false;
        file_.setAutoRemove(false);
        return true;
    }

private:
    QTemporaryFile file_;
    bool copying_ = false;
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
    QString const path = file.path();
    qDebug() << "addOrUpdateFirmware";
    qDebug() << path;
    d_->rebuildIfPending();

    QFile container(path);
    if (!container.exists()) {
        qDebug() << "Cannot add non-existent file" << path << "to catalog";
        return false;
    }
    if (!container.open(QIODevice::ReadOnly)) {
        qDebug() << "Failed to open" << path << "-" << container.errorString();
        return false;
    }
    // Content equal to a copy's has that copy's size: only then may the copy be there already, and the
    // digest comes first. Otherwise the copy is taken while hashing.
    std::optional<IncomingCopy> incoming;
    if (!d_->holdsCopyOfSize(container.size()))
        incoming.emplace(d_->directory);
    auto const md5 = incoming ? incoming->take(container) : md5_of(container);
    if (!md5) {
        qWarning() << "Failed to hash" << path;
        return false;
    }

    QString const copyPath = d_->directory.absoluteFilePath(*md5);
    bool const copyIsNew = !QFileInfo::exists(copyPath);
    // A copy is named by its content's digest, but the disk may have changed it since.
    bool const copyDiffers = !copyIsNew && !holds_content(copyPath, container.size(), *md5);
    if (copyDiffers)
        qWarning() << "The catalog's copy" << copyPath << "no longer holds its content; replacing it";
    if (copyIsNew || copyDiffers) {
        bool const copied =
            incoming && copyIsNew ? incoming->settleAs(copyPath) : copy_whole(container, copyPath);
        if (!copied) {
            qDebug() << "Failed to copy" << path << "to" << copyPath;
            return false;
        }
    }

    QJsonObject const previousManifest = d_->manifest;
    if (d_->updateEntries(file, *md5) && d_->save())
        return true;
    d_->manifest = previousManifest;
    if (copyIsNew)
        QFile::remove(copyPath);
    return false;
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
