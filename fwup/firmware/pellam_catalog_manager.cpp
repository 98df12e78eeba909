/*
 * Extends the control-pod and Tamber manifest entry with the block index of the graphical assets.
 * On the way in, the base builds the entry and this manager adds one member to it; on the way out,
 * the base appends a catalog file and this manager replaces it with a Pellam one that carries the
 * index. Both ways share one member name, and both turn down files or identities that are not of
 * the Pellam types.
 */
#include "fwup/firmware/pellam_catalog_manager.h"

#include "fwup/core/detector_type.h"
#include "fwup/firmware/pellam_firmware_file_parser.h"
#include "fwup/identification/pellam_system_identity.h"

#include <QDebug>

namespace fwup {

namespace {

constexpr auto GRAPHICAL_ASSETS_BLOCK_INDEX = "graphicalAssetsBlockIndex";
constexpr auto UNSUITABLE_FILE = "This firmware cannot be added to the catalog by the pellam catalog manager";

} // namespace

QJsonObject PellamCatalogManager::makeEntry(QString const& md5, IFirmwareCatalogFile const& file)
{
    auto const* catalogFile = dynamic_cast<PellamFirmwareCatalogFile const*>(&file);
    if (!catalogFile) {
        qWarning() << UNSUITABLE_FILE;
        // The empty object stands for refusal; it is returned before the base runs, so no entry
        // lacking the assets index comes from here.
        return {};
    }
    QJsonObject entry = RxaAndTamberCatalogManager::makeEntry(md5, file);
    // QJsonValue has no constructor for unsigned 64-bit integers, so without the cast the call
    // would be ambiguous.
    entry.insert(QLatin1String(GRAPHICAL_ASSETS_BLOCK_INDEX),
                 static_cast<qint64>(catalogFile->graphicalAssetsBlockIndex()));
    return entry;
}

bool PellamCatalogManager::hasReasonableBlockIndices(IFirmwareCatalogFile const& file)
{
    auto const* catalogFile = dynamic_cast<PellamFirmwareCatalogFile const*>(&file);
    if (!catalogFile) {
        qWarning() << UNSUITABLE_FILE;
        return false;
    }
    return RxaAndTamberCatalogManager::hasReasonableBlockIndices(file)
           && isReasonableBlockIndex(catalogFile->graphicalAssetsBlockIndex(),
                                     "Unreasonable graphical assets block index");
}

bool PellamCatalogManager::populateCatalogFiles(std::vector<std::unique_ptr<IFirmwareCatalogFile>>& out,
                                                ISystemIdentity const& identity, QDir const& catalogDirectory,
                                                QJsonObject const& entry,
                                                std::uint8_t compatibleControlPodHardwareVersion,
                                                std::uint8_t tamberHardwareVersion)
{
    // Checked before the base is called, so a refusal here leaves the output list as it was.
    if (!dynamic_cast<PellamSystemIdentity const*>(&identity)) {
        qDebug() << "This manager cannot find files for this type of system";
        return false;
    }
    auto const graphicalAssetsBlockIndex = blockIndexOf(entry, GRAPHICAL_ASSETS_BLOCK_INDEX);
    if (!RxaAndTamberCatalogManager::populateCatalogFiles(out, identity, catalogDirectory, entry,
                                                          compatibleControlPodHardwareVersion,
                                                          tamberHardwareVersion)) {
        qWarning() << "Could not perform RXA and tamber catalog files populate";
        return false;
    }
    // Relies on the base having appended a file of its own type when it returns true: back() needs
    // a non-empty list and static_cast checks nothing.
    auto const& base = static_cast<RxaAndTamberFirmwareCatalogFile const&>(*out.back());
    // The new file copies what it needs from base before the assignment destroys the old one;
    // after this statement base dangles and must not be used.
    out.back() = std::make_unique<PellamFirmwareCatalogFile>(base.rxaInfo(), base.tamberInfo(), base.path(),
                                                             graphicalAssetsBlockIndex);
    return true;
}

char const* PellamCatalogManager::catalogKey(RxaAndTamberFirmwareCatalogFile const& file)
{
    return detector_type_display_name(file.rxaInfo().detectorType);
}

QList<char const*> PellamCatalogManager::blockIndexMembers() const
{
    // Appends to the list the base returns, so its members stay in front. The added pointer
    // outlives the call because it points to a string literal.
    return RxaAndTamberCatalogManager::blockIndexMembers() << GRAPHICAL_ASSETS_BLOCK_INDEX;
}

} // namespace fwup
