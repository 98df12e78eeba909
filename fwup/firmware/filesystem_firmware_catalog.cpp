#include "fwup/firmware/filesystem_firmware_catalog.h"

#include "fwup/core/damaged_file.h"
#include "fwup/core/global_registries.h"
#include "fwup/firmware/catalog_manager.h"
#include "fwup/firmware/firmware_file_parser.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>

#include <exception>
#include <optional>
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
    auto const md5 = md5_of(container);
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
    if ((copyIsNew || copyDiffers) && !copy_whole(container, copyPath)) {
        qDebug() << "Failed to copy" << path << "to" << copyPath;
        return false;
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
