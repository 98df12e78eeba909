#pragma once

#include "fwup/firmware/catalog_manager.h"
#include "fwup/firmware/rxa_and_tamber_firmware_file_parser.h"

#include <QJsonObject>

#include <cstdint>

namespace fwup {

// Keeps one manifest entry per control-pod version and compatible control-pod hardware version, under the
// catalog key of the family's manager.
class RxaAndTamberCatalogManager : public ICatalogManager {
public:
    // Throws std::runtime_error "unreasonable block indices" when a block index cannot be stored.
    void updateEntry(QJsonObject& manifest, IFirmwareCatalogFile const& file, QString const& md5) override;
    std::vector<std::unique_ptr<IFirmwareCatalogFile>> firmwareFor(ISystemIdentity const& identity,
                                                                   QDir const& catalogDirectory,
                                                                   QJsonObject const& manifest) override;

    // Empty for a file of another kind.
    virtual QJsonObject makeEntry(QString const& md5, IFirmwareCatalogFile const& file);
    // Whether every block index fits the manifest's integers.
    virtual bool hasReasonableBlockIndices(IFirmwareCatalogFile const& file);
    // Appends the catalog file of one entry that suits the identity.
    virtual bool populateCatalogFiles(std::vector<std::unique_ptr<IFirmwareCatalogFile>>& out,
                                      ISystemIdentity const& identity, QDir const& catalogDirectory,
                                      QJsonObject const& entry,
                                      std::uint8_t compatibleControlPodHardwareVersion,
                                      std::uint8_t tamberHardwareVersion);
    virtual char const* catalogKey(RxaAndTamberFirmwareCatalogFile const& file) = 0;

protected:
    // Block indexes are stored as JSON integers, which the manifest keeps below 2^31; warns with the index
    // when it is not.
    static bool isReasonableBlockIndex(std::uint64_t index, char const* warning);
    // An entry's integer member, 0 when it is absent or not an integer.
    static std::int64_t integerOf(QJsonObject const& entry, char const* key);
};

} // namespace fwup
