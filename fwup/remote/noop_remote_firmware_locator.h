#pragma once

#include "fwup/core/detector_type.h"
#include "fwup/core/remote_firmware_locator.h"

namespace fwup {

// Answers for one detector type, after a fixed delay, that nothing is available remotely.
class NoopRemoteFirmwareLocator : public RemoteFirmwareLocator {
public:
    NoopRemoteFirmwareLocator(DetectorType detectorType, int delayMs);

    bool startSearchForLatestVersion(ISystemIdentity const& identity) override;
    std::unique_ptr<FirmwareDownloader> latestVersionDownloader() override;

private:
    void onTimeout();

    DetectorType detectorType_;
    int delayMs_;
};

} // namespace fwup
