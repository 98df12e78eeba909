#pragma once

#include "fwup/contracts/catalog_manager.h"
#include "fwup/firmware/rxa_and_tamber_firmware_file_parser.h"

#include <QJsonObject>
#include <QList>

#include <cstdint>
#include <optional>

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
    // The members of an entry that hold block indexes.
    virtual QList<char const*> blockIndexMembers() const;

protected:
    static constexpr std::int64_t LARGEST_BLOCK_INDEX = (std::int64_t{1} << 31) - 1;

    // Block indexes are stored as JSON integers, which the manifest keeps below 2^31; warns with the index
    // when it is not.
    static bool isReasonableBlockIndex(std::uint64_t index, char const* warning);
    // An entry's member when it is a whole JSON number from 0 to `largest`; nothing otherwise.
    static std::optional<std::int64_t> integerOf(QJsonObject const& entry, char const* key,
                                                 std::int64_t largest);
    // A block index of an entry whose block indexes were found whole and in range.
    static std::uint64_t blockIndexOf(QJsonObject const& entry, char const* key);
};

} // namespace fwup
