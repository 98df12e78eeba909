/*
 * Stands in for a search without using the network: for its own detector type a single-shot timer
 * emits searchFinished from the event loop, while another type is refused without a signal. There
 * is never a downloader.
 */
#include "fwup/remote/noop_remote_firmware_locator.h"

#include <QTimer>

namespace fwup {

NoopRemoteFirmwareLocator::NoopRemoteFirmwareLocator(DetectorType detectorType, int delayMs)
    : detectorType_(detectorType)
    , delayMs_(delayMs)
{
}

bool NoopRemoteFirmwareLocator::startSearchForLatestVersion(ISystemIdentity const& identity)
{
    if (identity.detectorType() != detectorType_)
        return false;
    QTimer::singleShot(delayMs_, this, &NoopRemoteFirmwareLocator::onTimeout);
    return true;
}

std::unique_ptr<FirmwareDownloader> NoopRemoteFirmwareLocator::latestVersionDownloader()
{
    return nullptr;
}

void NoopRemoteFirmwareLocator::onTimeout()
{
    emit searchFinished();
}

} // namespace fwup
