#pragma once

#include "fwup/contracts/system_identity.h"
#include "fwup/core/firmware_downloader.h"

#include <QObject>

#include <memory>

namespace fwup {

// Asks a remote service for the latest firmware of a detector system.
class RemoteFirmwareLocator : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // True when a search has started; searchFinished() then follows once, from the event loop, never from
    // inside this call. False when the identity is not one this locator searches for.
    virtual bool startSearchForLatestVersion(ISystemIdentity const& identity) = 0;
    // After searchFinished(): a downloader for the latest firmware found, or empty when there is none.
    virtual std::unique_ptr<FirmwareDownloader> latestVersionDownloader() = 0;

signals:
    void searchFinished();
};

} // namespace fwup
