#pragma once

#include "fwup/contracts/firmware_catalog_file.h"
#include "fwup/contracts/system_identity.h"

#include <QString>

#include <memory>
#include <vector>

namespace fwup {

// The run's one firmware catalog.
class FirmwareCatalog {
public:
    // What the catalog does ahead of the adds from one file, for as long as it lives.
    class ContentStaging {
    public:
        virtual ~ContentStaging() = default;
    };

    virtual ~FirmwareCatalog() = default;
    // Takes the firmware in, copying its container into the catalog, or refreshes its entry.
    virtual bool addOrUpdateFirmware(IFirmwareCatalogFile const& file) = 0;
    // The firmware found in one container file, each taken as `addOrUpdateFirmware` takes it, but saved
    // once for all of them; true when every one was taken.
    virtual bool addOrUpdateAllFirmware(std::vector<std::unique_ptr<IFirmwareCatalogFile>> const& files)
    {
        bool allTaken = true;
        for (auto const& file : files)
            allTaken = addOrUpdateFirmware(*file) && allTaken;
        return allTaken;
    }
    virtual std::vector<std::unique_ptr<IFirmwareCatalogFile>>
    firmwareForDetector(ISystemIdentity const& identity) = 0;

    // Asked for before the file at `path` is parsed and kept until the firmware found in it has been added,
    // and ended before the catalog is: meanwhile the catalog may read the file's content in beside the
    // parsers, once for all of that firmware. What no add took is gone when it ends. A catalog that reads
    // each file as it adds from it gives none.
    virtual std::unique_ptr<ContentStaging> stageContent([[maybe_unused]] QString const& path)
    {
        return nullptr;
    }
};

} // namespace fwup
