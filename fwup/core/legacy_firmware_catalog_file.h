#pragma once

#include "fwup/contracts/firmware_catalog_file.h"

#include <utility>

namespace fwup {

// Stands for a remotely offered firmware until it has been downloaded into the catalog.
class LegacyFirmwareCatalogFile : public IFirmwareCatalogFile {
public:
    LegacyFirmwareCatalogFile(QString path, DetectorType detectorType, ComponentVersions versions)
        : path_(std::move(path))
        , detectorType_(detectorType)
        , versions_(std::move(versions))
    {
    }

    QString path() const override { return path_; }
    ComponentVersions versions() const override { return versions_; }
    DetectorType detectorType() const override { return detectorType_; }

private:
    QString path_;
    DetectorType detectorType_;
    ComponentVersions versions_;
};

} // namespace fwup
