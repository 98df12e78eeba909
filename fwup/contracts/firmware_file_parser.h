#pragma once

#include "fwup/contracts/firmware_catalog_file.h"

#include <QString>

#include <memory>
#include <vector>

namespace fwup {

// Says which firmwares a container file holds; empty when the file is not one it handles or cannot be
// read. Never fails outward.
class FirmwareFileParser {
public:
    virtual ~FirmwareFileParser() = default;
    virtual std::vector<std::unique_ptr<IFirmwareCatalogFile>> parseFile(QString const& path) = 0;
};

} // namespace fwup
