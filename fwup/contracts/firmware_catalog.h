#pragma once

#include "fwup/contracts/firmware_catalog_file.h"
#include "fwup/contracts/system_identity.h"

#include <memory>
#include <vector>

namespace fwup {

// The run's one firmware catalog.
class FirmwareCatalog {
public:
    virtual ~FirmwareCatalog() = default;
    // Takes the firmware in, copying its container into the catalog, or refreshes its entry.
    virtual bool addOrUpdateFirmware(IFirmwareCatalogFile const& file) = 0;
    virtual std::vector<std::unique_ptr<IFirmwareCatalogFile>> firmwareForDetector(ISystemIdentity const& identity) = 0;
};

} // namespace fwup
