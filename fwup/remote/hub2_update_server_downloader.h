#pragma once

#include "fwup/core/firmware_downloader.h"
#include "fwup/remote/update_service.h"

#include <QUrl>

#include <chrono>
#include <memory>

namespace fwup {

// Raw firmware bytes the service puts into every segment but the last.
inline constexpr int SEGMENT_PAYLOAD_BYTES = 740000;
// What a full segment's reply is expected to weigh when the reply does not say.
inline constexpr int ENCODED_SEGMENT_BYTES = 986666;
// Room a segment's reply may take beyond a full segment's encoded size before it is stopped as
// oversized: the JSON around the data, and escaped characters in it.
inline constexpr int SEGMENT_SLACK_BYTES = 65536;

// The slowest pace a whole download may keep: one that falls behind it fails as a request that times
// out does, however steadily each of its requests makes progress.
inline constexpr qint64 DOWNLOAD_FLOOR_BYTES_PER_SECOND = 8192;

struct DownloadDeadline {
    // Given to every download beyond its bytes at the floor pace, for the service to start answering.
    std::chrono::milliseconds allowance = UPDATE_SERVICE_DEADLINE;
    qint64 floorBytesPerSecond = DOWNLOAD_FLOOR_BYTES_PER_SECOND;

    // How long a whole download of `bytes` may take.
    std::chrono::milliseconds forSize(qint64 bytes) const;
};

// Whether an offer of `appSize` bytes in `totalSegments` segments is one the downloader will fetch: at
// least one byte, in exactly the segments that size needs.
bool is_plausible_download(int appSize, int totalSegments);

struct DownloadPercent {
    int overall;
    int segment;
};

// Progress through the whole download while `received` of the current segment's `total` bytes (-1 or 0
// when the reply does not say) have arrived.
DownloadPercent download_percent(int appSize, int totalSegments, int segment, qint64 received, qint64 total);

// Fetches the firmware the update service offered into targetPath, one numbered segment after the other,
// within a deadline scaled to the download's size. The file appears at targetPath only once it is
// complete.
class Hub2UpdateServerDownloader : public FirmwareDownloader {
public:
    Hub2UpdateServerDownloader(Version const& detectorVersion, Version const& podVersion,
                               QUrl const& serverUrl, QString const& detectorName, int totalSegments,
                               int appSize, QObject* parent = nullptr,
                               RequestTimeouts const& requestTimeouts = {},
                               DownloadDeadline const& downloadDeadline = {});
    ~Hub2UpdateServerDownloader() override;

    Version detectorVersion() const override;
    Version gprVersion() const override;
    Version podVersion() const override;
    int downloadSize() const override;
    void startDownloadImpl() override;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace fwup
