#pragma once

#include "fwup/contracts/firmware_catalog_file.h"
#include "fwup/contracts/system_update.h"

#include <memory>

namespace fwup {

// Writes the component images of a catalog file into temporary files; null when the file is not of the
// kind it handles or the extraction failed.
class FirmwareImageExtractor {
public:
    virtual ~FirmwareImageExtractor() = default;
    virtual std::unique_ptr<ISystemUpdate> extractFirmware(IFirmwareCatalogFile const& file) = 0;
};

} // namespace fwup
