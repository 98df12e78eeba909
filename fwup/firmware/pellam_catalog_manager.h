#pragma once

#include "fwup/firmware/rxa_and_tamber_catalog_manager.h"

namespace fwup {

// The Pellam family's manager: the control-pod and Tamber entry with its graphical-assets image, under the
// display name of the detector type.
class PellamCatalogManager : public RxaAndTamberCatalogManager {
public:
    QJsonObject makeEntry(QString const& md5, IFirmwareCatalogFile const& file) override;
    bool hasReasonableBlockIndices(IFirmwareCatalogFile const& file) override;
    bool populateCatalogFiles(std::vector<std::unique_ptr<IFirmwareCatalogFile>>& out,
                              ISystemIdentity const& identity, QDir const& catalogDirectory,
                              QJsonObject const& entry, std::uint8_t compatibleControlPodHardwareVersion,
                              std::uint8_t tamberHardwareVersion) override;
    char const* catalogKey(RxaAndTamberFirmwareCatalogFile const& file) override;
    QList<char const*> blockIndexMembers() const override;
};

} // namespace fwup
