/*
 * Keeps the JSON manifest of control-pod and Tamber firmware and finds in it the files that suit a
 * given system. On the way in, updateEntry checks the block indexes, has makeEntry turn the file
 * into a JSON object and puts that into the array under catalogKey, replacing an entry of the same
 * control-pod version and hardware version. On the way out, firmwareFor picks the array by
 * detector type, skips entries that are malformed or meant for other hardware, and has
 * populateCatalogFiles rebuild catalog files from the rest. The manifest belongs to the caller and
 * is passed into each call.
 */
#include "fwup/firmware/rxa_and_tamber_catalog_manager.h"

#include "fwup/core/version.h"
#include "fwup/identification/rxa_and_tamber_system_identity.h"

#include <QDebug>
#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace fwup {

namespace {

constexpr auto CONTROL_POD_VERSION = "controlPodVersion";
constexpr auto TAMBER_SOFTWARE_VERSION = "tamberSoftwareVersion";
constexpr auto FIRMWARE_MD5_CHECKSUM = "firmwareMd5Checksum";
constexpr auto COMPATIBLE_CONTROL_POD_HARDWARE_VERSION = "compatibleControlPodHardwareVersion";
constexpr auto TAMBER_HARDWARE_VERSION = "tamberHardwareVersion";
constexpr auto RXA_BLOCK_INDEX = "rxaBlockIndex";
constexpr auto CPU_APP_BLOCK_INDEX = "cpuAppBlockIndex";
constexpr auto CPU_NET_BLOCK_INDEX = "cpuNetBlockIndex";

constexpr auto UNSUITABLE_IDENTITY = "This manager cannot find files for this type of system";

// makeEntry stores the control-pod hardware version through this and is_entry_of compares through
// it, so both sides are cut the same way: 257 would be stored as 1 and also compared as 1.
// Versions from 0 to 31 pass unchanged.
std::uint8_t low_byte(std::uint64_t value)
{
    return static_cast<std::uint8_t>(value & 0xFF);
}

Version version_of(QJsonObject const& entry, char const* key)
{
    return version_from_string(entry.value(QLatin1String(key)).toString());
}

// An entry stands for the file when both its control-pod version and its hardware version are the file's;
// the hardware version is compared first, as it is read without parsing a text.
bool is_entry_of(QJsonObject const& entry, RxaFirmwareInfo const& rxaInfo)
{
    return entry.value(QLatin1String(COMPATIBLE_CONTROL_POD_HARDWARE_VERSION)).toInt() ==
               low_byte(rxaInfo.hardwareVersion) &&
           version_of(entry, CONTROL_POD_VERSION) == rxaInfo.softwareVersion;
}

} // namespace

void RxaAndTamberCatalogManager::updateEntry(QJsonObject& manifest, IFirmwareCatalogFile const& file,
                                             QString const& md5)
{
    auto const* catalogFile = dynamic_cast<RxaAndTamberFirmwareCatalogFile const*>(&file);
    if (!catalogFile) {
        qDebug() << "could not cast to RxaAndTamberFimwareCatalogFile";
        return;
    }
    // The check comes before any change, so a throw leaves the manifest as it was, and before
    // makeEntry, whose casts to qint64 rely on small values.
    if (!hasReasonableBlockIndices(file))
        throw std::runtime_error("unreasonable block indices");

    QJsonObject const entry = makeEntry(md5, file);
    QString const key = QLatin1String(catalogKey(*catalogFile));
    // A new or repaired array already contains the entry. The search below then finds it at index
    // 0, provided its version text reads back equal, and replaces it with itself, so the log says
    // Updating right after the entry was added.
    if (!manifest.contains(key)) {
        qDebug() << "added entry: " << key;
        manifest.insert(key, QJsonArray{entry});
    } else if (!manifest.value(key).isArray()) {
        qDebug() << "Catalog entries for " << key << " is not an array. Repairing.";
        manifest.insert(key, QJsonArray{entry});
    }

    // toArray returns a separate array, so the edits reach the manifest only through the insert at
    // the end.
    QJsonArray entries = manifest.value(key).toArray();
    QList<qsizetype> badElements;
    qsizetype match = -1;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (!entries.at(i).isObject()) {
            qDebug() << "Found bad entry in catalogue during update. Removing";
            badElements.append(i);
            continue;
        }
        if (is_entry_of(entries.at(i).toObject(), catalogFile->rxaInfo())) {
            match = i;
            break;
        }
    }
    auto const& rxaInfo = catalogFile->rxaInfo();
    // QString::arg fills the lowest-numbered marker still present, so the gaps do not matter: the
    // hardware version goes to %4 and the software version to %6.
    qDebug().noquote() << QStringLiteral("%1 catalogue entry for %2 - Hw: %4, Sw: %6")
                              .arg(match >= 0 ? QStringLiteral("Updating") : QStringLiteral("Appending"), key)
                              .arg(low_byte(rxaInfo.hardwareVersion))
                              .arg(to_string(rxaInfo.softwareVersion));
    // The replacement has to come before the removals, which shift later elements down. With bad
    // elements at 0 and 2 and the match at 3, index 3 is replaced first; then 2 and 0 are removed,
    // and the entry ends up at 1.
    if (match >= 0)
        entries.replace(match, entry);
    else
        entries.append(entry);
    // From the highest index down, so that no removal moves another noted element.
    for (auto bad = badElements.crbegin(); bad != badElements.crend(); ++bad)
        entries.removeAt(*bad);
    manifest.insert(key, entries);
}

std::vector<std::unique_ptr<IFirmwareCatalogFile>>
RxaAndTamberCatalogManager::firmwareFor(ISystemIdentity const& identity, QDir const& catalogDirectory,
                                        QJsonObject const& manifest)
{
    std::vector<std::unique_ptr<IFirmwareCatalogFile>> files;
    auto const* system = dynamic_cast<RxaAndTamberSystemIdentity const*>(&identity);
    if (!system) {
        qDebug() << UNSUITABLE_IDENTITY;
        return files;
    }
    // Entries are found only if catalogKey gave this same display name when updateEntry stored
    // them. A missing key yields an undefined value, which fails the array test below like any
    // other wrong type.
    QJsonValue const entries =
        manifest.value(QLatin1String(detector_type_display_name(system->detectorType())));
    if (!entries.isArray()) {
        qDebug() << "No firmware for the detector found";
        return files;
    }
    for (auto const& element : entries.toArray()) {
        if (!element.isObject()) {
            qDebug() << "Found non-object in firmware list";
            continue;
        }
        QJsonObject const entry = element.toObject();
        // Read loosely, 257 would pass for hardware version 1, and 4294967297 or "1" for 0.
        auto const controlPodHardware = integerOf(entry, COMPATIBLE_CONTROL_POD_HARDWARE_VERSION, 0xFF);
        auto const tamberHardware = integerOf(entry, TAMBER_HARDWARE_VERSION, 0xFF);
        if (!controlPodHardware || !tamberHardware) {
            qWarning() << "Ignoring a catalog entry whose hardware versions are out of range:"
                       << entry.value(QLatin1String(COMPATIBLE_CONTROL_POD_HARDWARE_VERSION))
                       << entry.value(QLatin1String(TAMBER_HARDWARE_VERSION));
            continue;
        }
        // blockIndexMembers is virtual, so further members named by a derived manager are checked
        // here too. The check has to precede populateCatalogFiles, where blockIndexOf would turn
        // an unusable index into 0.
        auto const members = blockIndexMembers();
        if (!std::all_of(members.begin(), members.end(), [&entry](char const* member) {
                return integerOf(entry, member, LARGEST_BLOCK_INDEX).has_value();
            })) {
            qWarning() << "Ignoring a catalog entry whose block indexes are out of range:" << entry;
            continue;
        }
        auto const controlPodHardwareVersion = static_cast<std::uint8_t>(*controlPodHardware);
        auto const tamberHardwareVersion = static_cast<std::uint8_t>(*tamberHardware);
        if (system->rxaIdentity().hardwareRevision != controlPodHardwareVersion) {
            qDebug() << "Mis-matched compatible control pod hardware version";
            continue;
        }
        // A Tamber module that was not read reports revision 0, which suits every entry.
        auto const& tamber = system->tamberIdentity();
        // For example, a module of revision 2 rejects an entry for version 3, while an absent
        // identity rejects none.
        if (tamber && tamber->hardwareRevision != 0 && tamber->hardwareRevision != tamberHardwareVersion) {
            qDebug() << "Mis-matched compatible tamber sub-system hardware version";
            continue;
        }
        // The implementation here fails only for an identity of the wrong kind, which was ruled
        // out above, so the break matters to overrides. Files gathered before it are still
        // returned.
        if (!populateCatalogFiles(files, identity, catalogDirectory, entry, controlPodHardwareVersion,
                                  tamberHardwareVersion)) {
            qWarning() << "Could not populate catalog files";
            break;
        }
    }
    return files;
}

QJsonObject RxaAndTamberCatalogManager::makeEntry(QString const& md5, IFirmwareCatalogFile const& file)
{
    auto const* catalogFile = dynamic_cast<RxaAndTamberFirmwareCatalogFile const*>(&file);
    if (!catalogFile) {
        qWarning() << "This firmware cannot be added to the catalog by the rxaAndTamber catalog manager";
        return {};
    }
    auto const& rxaInfo = catalogFile->rxaInfo();
    auto const& tamberInfo = catalogFile->tamberInfo();
    // The control-pod hardware version is cut to a byte, while the Tamber one is written whole and
    // firmwareFor accepts it only up to 255. QJsonValue has no unsigned 64-bit constructor, hence
    // the casts of the indexes, which updateEntry has checked beforehand.
    return {
        {QLatin1String(CONTROL_POD_VERSION), to_string(rxaInfo.softwareVersion)},
        {QLatin1String(TAMBER_SOFTWARE_VERSION), to_string(tamberInfo.softwareVersion)},
        {QLatin1String(FIRMWARE_MD5_CHECKSUM), md5},
        {QLatin1String(COMPATIBLE_CONTROL_POD_HARDWARE_VERSION), low_byte(rxaInfo.hardwareVersion)},
        {QLatin1String(TAMBER_HARDWARE_VERSION), static_cast<qint64>(tamberInfo.hardwareVersion)},
        {QLatin1String(RXA_BLOCK_INDEX), static_cast<qint64>(rxaInfo.blockIndex)},
        {QLatin1String(CPU_APP_BLOCK_INDEX), static_cast<qint64>(tamberInfo.cpuAppBlockIndex)},
        {QLatin1String(CPU_NET_BLOCK_INDEX), static_cast<qint64>(tamberInfo.cpuNetBlockIndex)},
    };
}

bool RxaAndTamberCatalogManager::hasReasonableBlockIndices(IFirmwareCatalogFile const& file)
{
    auto const* catalogFile = dynamic_cast<RxaAndTamberFirmwareCatalogFile const*>(&file);
    if (!catalogFile) {
        qWarning() << "This firmware cannot be added to the catalog by the rxa and tamber catalog manager";
        return false;
    }
    return isReasonableBlockIndex(catalogFile->rxaInfo().blockIndex, "Unreasonable rxa block index") &&
           isReasonableBlockIndex(catalogFile->tamberInfo().cpuAppBlockIndex,
                                  "Unreasonable tamber cpu app block index") &&
           isReasonableBlockIndex(catalogFile->tamberInfo().cpuNetBlockIndex,
                                  "Unreasonable tamber cpu net block index");
}

bool RxaAndTamberCatalogManager::populateCatalogFiles(std::vector<std::unique_ptr<IFirmwareCatalogFile>>& out,
                                                      ISystemIdentity const& identity,
                                                      QDir const& catalogDirectory, QJsonObject const& entry,
                                                      std::uint8_t compatibleControlPodHardwareVersion,
                                                      std::uint8_t tamberHardwareVersion)
{
    auto const* system = dynamic_cast<RxaAndTamberSystemIdentity const*>(&identity);
    if (!system) {
        qDebug() << UNSUITABLE_IDENTITY;
        return false;
    }
    // The file in the catalog directory is named by its checksum. absoluteFilePath only builds the
    // path and does not test whether the file exists.
    QString const path =
        catalogDirectory.absoluteFilePath(entry.value(QLatin1String(FIRMWARE_MD5_CHECKSUM)).toString());
    RxaFirmwareInfo const rxaInfo{blockIndexOf(entry, RXA_BLOCK_INDEX), system->rxaIdentity().detectorType,
                                  version_of(entry, CONTROL_POD_VERSION),
                                  compatibleControlPodHardwareVersion};
    TamberFirmwareInfo tamberInfo;
    if (auto const& tamber = system->tamberIdentity()) {
        // The 0 is the compatibility id, which is not in the manifest; the parser has already used
        // it to pair the images.
        tamberInfo = {blockIndexOf(entry, CPU_APP_BLOCK_INDEX),
                      blockIndexOf(entry, CPU_NET_BLOCK_INDEX),
                      tamber->detectorType,
                      version_of(entry, TAMBER_SOFTWARE_VERSION),
                      0,
                      tamberHardwareVersion};
    } else {
        qWarning() << "No tamber identity is available, catalog for the tamber sub-system is not populated.";
    }
    out.push_back(std::make_unique<RxaAndTamberFirmwareCatalogFile>(rxaInfo, tamberInfo, path));
    return true;
}

bool RxaAndTamberCatalogManager::isReasonableBlockIndex(std::uint64_t index, char const* warning)
{
    if (index <= static_cast<std::uint64_t>(LARGEST_BLOCK_INDEX))
        return true;
    qWarning() << warning << index;
    return false;
}

QList<char const*> RxaAndTamberCatalogManager::blockIndexMembers() const
{
    return {RXA_BLOCK_INDEX, CPU_APP_BLOCK_INDEX, CPU_NET_BLOCK_INDEX};
}

std::optional<std::int64_t> RxaAndTamberCatalogManager::integerOf(QJsonObject const& entry, char const* key,
                                                                  std::int64_t largest)
{
    auto const value = entry.value(QLatin1String(key));
    if (!value.isDouble())
        return std::nullopt;
    double const number = value.toDouble();
    // The range is tested on the double, because converting one that does not fit into int64_t is
    // undefined behaviour. 2.0 passes as 2, while 2.5 and -1 are refused.
    if (number != std::floor(number) || number < 0 || number > static_cast<double>(largest))
        return std::nullopt;
    return static_cast<std::int64_t>(number);
}

std::uint64_t RxaAndTamberCatalogManager::blockIndexOf(QJsonObject const& entry, char const* key)
{
    // A failed read would look like a real index 0, so the member must have been checked before
    // this call.
    return static_cast<std::uint64_t>(integerOf(entry, key, LARGEST_BLOCK_INDEX).value_or(0));
}

} // namespace fwup
