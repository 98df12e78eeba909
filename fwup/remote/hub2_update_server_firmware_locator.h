#pragma once

#include "fwup/core/detector_type.h"
#include "fwup/core/remote_firmware_locator.h"
#include "fwup/remote/update_service.h"

#include <QString>
#include <QUrl>

#include <memory>

class QNetworkReply;

namespace fwup {

// Asks the update service for the latest firmware of one detector model and offers a segmented
// download of it.
class Hub2UpdateServerFirmwareLocator : public RemoteFirmwareLocator {
public:
    // The largest answer to an update query that is read.
    static constexpr qint64 ANSWER_LIMIT_BYTES = 65536;

    Hub2UpdateServerFirmwareLocator(DetectorType detectorType, QString const& detectorName,
                                    QUrl const& serverUrl, RequestTimeouts const& requestTimeouts = {});
    ~Hub2UpdateServerFirmwareLocator() override;

    bool startSearchForLatestVersion(ISystemIdentity const& identity) override;
    std::unique_ptr<FirmwareDownloader> latestVersionDownloader() override;

private:
    void onRequestFinished(QNetworkReply* reply);

    class Private;
    std::unique_ptr<Private> d_;
};

} // namespace fwup
