#pragma once

#include "fwup/core/detector_type.h"
#include "fwup/core/upgradeable_component.h"

#include <QString>

namespace fwup {

// One firmware inside one container file.
class IFirmwareCatalogFile {
public:
    virtual ~IFirmwareCatalogFile() = default;
    virtual QString path() const = 0;
    virtual ComponentVersions versions() const = 0;
    virtual DetectorType detectorType() const = 0;
};

} // namespace fwup
