#pragma once

#include "fwup/contracts/firmware_catalog_file.h"
#include "fwup/contracts/system_identity.h"

#include <QDir>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <vector>

namespace fwup {

// Keeps one family's entries of the catalog manifest.
class ICatalogManager {
public:
    virtual ~ICatalogManager() = default;
    // Writes the entry of `file`, whose container has the content digest `md5`, into the manifest.
    virtual void updateEntry(QJsonObject& manifest, IFirmwareCatalogFile const& file, QString const& md5) = 0;
    // The catalog files of the entries that suit the identity, in entry order, with paths in the folder.
    virtual std::vector<std::unique_ptr<IFirmwareCatalogFile>>
    firmwareFor(ISystemIdentity const& identity, QDir const& catalogDirectory, QJsonObject const& manifest) = 0;
};

} // namespace fwup
