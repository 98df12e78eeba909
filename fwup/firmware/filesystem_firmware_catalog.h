#pragma once

#include "fwup/contracts/firmware_catalog.h"

#include <QDir>

#include <memory>

namespace fwup {

// The catalog kept in a folder: one copy of every container taken in, named by the MD5 of its content,
// and the manifest "firmware_file_catalog.json", whose entries the registered catalog managers write and
// read.
class FilesystemFirmwareCatalog : public FirmwareCatalog {
public:
    // Makes the folder when it is missing and loads the manifest, dropping the entries whose copy is gone.
    // Never fails: a manifest that cannot be read is kept aside and, at the first use, rebuilt from the
    // copies that the registered parsers read.
    explicit FilesystemFirmwareCatalog(QDir const& directory);
    // Saves the manifest.
    ~FilesystemFirmwareCatalog() override;
    FilesystemFirmwareCatalog(FilesystemFirmwareCatalog const&) = delete;
    FilesystemFirmwareCatalog& operator=(FilesystemFirmwareCatalog const&) = delete;

    // All or nothing: when it fails, the manifest (in memory and on disk) and the folder are as before.
    // Takes the content that a staging of the file read in, unless the file has changed since.
    bool addOrUpdateFirmware(IFirmwareCatalogFile const& file) override;
    // Each as above, with one save: the firmware whose managers fail is left out, and a failed save undoes
    // all of them.
    bool addOrUpdateAllFirmware(std::vector<std::unique_ptr<IFirmwareCatalogFile>> const& files) override;
    // The catalog files of the first catalog manager that has any for the identity.
    std::vector<std::unique_ptr<IFirmwareCatalogFile>>
    firmwareForDetector(ISystemIdentity const& identity) override;
    // Hashes the file and, unless the folder may hold its content already, copies it to a temporary file
    // there, on a thread of its own; ending the staging stops that thread and removes the unnamed copy.
    std::unique_ptr<ContentStaging> stageContent(QString const& path) override;

private:
    struct Private;
    std::unique_ptr<Private> d_;
};

} // namespace fwup
