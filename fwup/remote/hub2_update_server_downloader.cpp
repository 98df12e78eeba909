/*
 * Fetches a firmware file from the update service in numbered segments, one request at a time, and
 * puts it at the target path once it is whole. start() opens a temporary file and asks for segment
 * 1. Each finished reply is parsed, checked and appended by onSegmentFinished and storeSegment,
 * which leads to the next request or to the final size check and rename. One deadline spans all
 * the segments, in addition to the timeouts given to each request. Once requests are under way,
 * failures end in fail(), which drops the temporary file and reports finished(false).
 */
#include "fwup/remote/hub2_update_server_downloader.h"

#include <QDebug>
#include <QFileInfo>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTemporaryFile>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace fwup {

namespace {

// Base64 writes 3 bytes as 4 characters; padding is not counted.
constexpr double BASE64_GROWTH = 1.3333333333333333;
// Bytes assumed per segment for what a reply carries besides its data and the detector name.
constexpr int PER_SEGMENT_ALLOWANCE = 1024;
constexpr int DEFERRED_FAILURE_MS = 10;
// Compared as a prefix, trailing space included, so whatever the server writes after it does not
// matter.
QString const SEGMENT_DOES_NOT_EXIST = QStringLiteral("Segment number requested is not valid ");

// UNHANDLED stands for any reply that could not be understood. It and MISSING both end the
// download and differ only in what is logged.
enum class SegmentAnswer { UNHANDLED, MISSING, PRESENT };

struct Segment {
    SegmentAnswer answer = SegmentAnswer::UNHANDLED;
    int number = 0;
    QString detectorName;
    QByteArray data;
};

// An empty result means UNHANDLED, the default of Segment. An object with a "request" key is taken
// as an error answer, so that key is looked at before any segment field.
Segment read_segment_answer(QByteArray const& body)
{
    QString error;
    auto const object = parse_callback_wrapped_object(body, error);
    if (!object) {
        qDebug().noquote() << "Error parsing segment download response JSON:" << error;
        return {};
    }
    if (object->contains(QStringLiteral("request"))) {
        if (object->value(QStringLiteral("request")).toString().startsWith(SEGMENT_DOES_NOT_EXIST))
            return {SegmentAnswer::MISSING, 0, {}, {}};
        qWarning() << "Unexpected response from the server";
        return {};
    }
    AnswerReader reader(*object, QStringLiteral("Download segment response"));
    auto const number = reader.toInt(QStringLiteral("segmentNumber"));
    auto const name = reader.toText(QStringLiteral("detectorName"));
    auto const data = reader.string(QStringLiteral("segment"));
    // Guards the dereferences below: a field added later has to be read before this test too.
    if (!reader.allRead())
        return {};
    // In this form fromBase64 skips invalid characters instead of reporting them, so the later
    // size checks work on the bytes that were really decoded.
    return {SegmentAnswer::PRESENT, *number, *name, QByteArray::fromBase64(data->toLatin1())};
}

} // namespace

// Adds the time the bytes take at the slowest accepted rate: 3000000 bytes at a floor of 50000 per
// second add 60000 ms to the allowance. A negative size counts as 0, and a floor below 1 as 1,
// which rules out a division by zero.
std::chrono::milliseconds DownloadDeadline::forSize(qint64 bytes) const
{
    return allowance + std::chrono::milliseconds(std::max<qint64>(bytes, 0) * 1000 /
                                                 std::max<qint64>(floorBytesPerSecond, 1));
}

// The segment count must be exactly the size divided by the payload, rounded up: two full payloads
// need 2 segments, one byte more needs 3. The sum is made in 64 bits because it could overflow an
// int for sizes near the limit.
bool is_plausible_download(int appSize, int totalSegments)
{
    if (appSize <= 0 || totalSegments < 1)
        return false;
    std::int64_t const needed = (std::int64_t{appSize} + SEGMENT_PAYLOAD_BYTES - 1) / SEGMENT_PAYLOAD_BYTES;
    return totalSegments == needed;
}

DownloadPercent download_percent(int appSize, int totalSegments, int segment, qint64 received, qint64 total)
{
    int const remainder = appSize % SEGMENT_PAYLOAD_BYTES;
    // The size the reply announces is preferred. QNetworkReply gives -1 when it does not know it,
    // and then the encoded size of a full segment is assumed, or for the last segment that of the
    // remaining bytes.
    double expected = 0;
    if (total > 0)
        expected = static_cast<double>(total);
    else if (segment < totalSegments)
        expected = ENCODED_SEGMENT_BYTES;
    else
        expected = static_cast<double>(static_cast<qint64>(BASE64_GROWTH * remainder));
    double share = appSize > 0 ? static_cast<double>(SEGMENT_PAYLOAD_BYTES) / appSize : 0.0;
    // Earlier segments all count as full ones, so this is worked out before share is cut down for
    // the last segment. With a payload of 1000 and 2500 bytes in 3 segments, a full segment is
    // worth 0.4 and the last 0.2: halfway through segment 2 gives 0.4 + 0.5 * 0.4, that is 60
    // percent overall and 50 for the segment.
    double const done = (segment - 1) * share;
    if (segment == totalSegments)
        share = appSize > 0 ? static_cast<double>(remainder) / appSize : 0.0;
    // A segment of no expected size contributes nothing of its own.
    double const fraction = expected > 0 ? static_cast<double>(received) / expected : 0.0;
    return {static_cast<int>((done + fraction * share) * 100), static_cast<int>(fraction * 100)};
}

// Carries the state of one download at a time and sends its signals through owner. The owner is
// also the context of the timer connections and deferred calls, so Qt drops those when the owner
// is destroyed.
class Hub2UpdateServerDownloader::Impl {
public:
    Impl(Hub2UpdateServerDownloader* owner, Version detectorVersion, Version podVersion, QUrl serverUrl,
         QString detectorName, int totalSegments, int appSize, RequestTimeouts requestTimeouts,
         DownloadDeadline downloadDeadline)
        : detectorVersion(detectorVersion)
        , podVersion(podVersion)
        , serverUrl(std::move(serverUrl))
        , detectorName(std::move(detectorName))
        , totalSegments(totalSegments)
        , appSize(appSize)
        , network(new QNetworkAccessManager(owner))
        , owner(owner)
        , requestTimeouts(requestTimeouts)
        , downloadDeadline(downloadDeadline)
    {
        configure_update_service_access(*network);
        // Fires once for each start and is inactive afterwards, which onDeadline relies on to tell
        // its own download from a newer one.
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, owner, [this] { onDeadline(); });
    }

    // Estimates the bytes that travel, not the size of the file. A 16-character name, 3 segments
    // and 3000000 bytes give 3 * 1040 + 4000000, about 4003120. start() derives the deadline from
    // this figure as well.
    int downloadSize() const
    {
        std::int64_t const allowance =
            std::int64_t{PER_SEGMENT_ALLOWANCE + detectorName.size()} * totalSegments;
        double const size = static_cast<double>(allowance) + appSize * BASE64_GROWTH;
        // Clamped first, because converting a double that does not fit into an int is undefined
        // behaviour.
        return static_cast<int>(std::clamp(size, 0.0, static_cast<double>(INT_MAX)));
    }

    void start();
    void downloadSegment(int segmentNumber);

    Version const detectorVersion;
    Version const podVersion;
    Version const gprVersion{};
    QUrl const serverUrl;
    QString const detectorName;
    int const totalSegments;
    int const appSize;
    // Written beside targetPath and renamed over it only when complete; dropping it discards the bytes.
    // Not synced: the download is only read in once, and its sync would hold the event loop for the whole
    // file.
    std::unique_ptr<QTemporaryFile> file;
    QNetworkAccessManager* network;
    // Null while no request is in flight; QPointer also clears itself when the reply is destroyed.
    QPointer<QNetworkReply> reply;
    // Counts from 1 and is the number the server's answer has to repeat.
    int currentSegment = 0;
    Hub2UpdateServerDownloader* owner;

private:
    void onDeadline();
    void onProgress(qint64 received, qint64 total);
    void onSegmentFinished();
    bool storeSegment(Segment const& segment, qsizetype bodySize);
    void finishSuccessfully();
    // Renames the whole download over the target.
    bool commit();
    // The last act of every failure: the signal's receiver may destroy the downloader.
    void fail();
    void dropReply();

    RequestTimeouts const requestTimeouts;
    DownloadDeadline const downloadDeadline;
    QTimer deadline;
    // Decoded bytes written so far. It may not exceed appSize and must equal it at the end.
    qint64 bytesStored = 0;
};

void Hub2UpdateServerDownloader::Impl::start()
{
    // A start during a running download abandons the request in flight, so that its answer cannot
    // end up in the new file.
    dropReply();
    QFileInfo const target(owner->targetPath);
    // Placed in the target's own directory, because a rename works only within one file system. Qt
    // replaces the X characters to make the name unique.
    file = std::make_unique<QTemporaryFile>(target.absolutePath() + QLatin1Char('/') + target.fileName() +
                                            QStringLiteral(".XXXXXX"));
    bytesStored = 0;
    bool const plausible = is_plausible_download(appSize, totalSegments);
    if (!plausible)
        qWarning().noquote() << "Refusing a download of" << totalSegments << "segments for" << appSize
                             << "bytes";
    else if (!file->open())
        qWarning().noquote() << "Failed to open" << owner->targetPath
                             << "for writing download to:" << file->errorString();
    if (!plausible || !file->isOpen()) {
        file.reset();
        // Reported from the event loop, so the caller does not get this failure while still inside
        // its call to start the download.
        QTimer::singleShot(DEFERRED_FAILURE_MS, owner, [this] { emit owner->finished(false); });
        return;
    }
    // Starting a QTimer that still runs begins its time anew, so a deadline left from an earlier
    // start is replaced.
    deadline.start(downloadDeadline.forSize(downloadSize()));
    downloadSegment(1);
}

void Hub2UpdateServerDownloader::Impl::downloadSegment(int segmentNumber)
{
    // The callback parameter goes with the parser: read_segment_answer expects the JSON object
    // wrapped in a callback.
    QUrl const url = update_service_url(serverUrl, QStringLiteral("/detcode"),
                                        {{QStringLiteral("callback"), QStringLiteral("x")},
                                         {QStringLiteral("detectorname"), detectorName},
                                         {QStringLiteral("detsoftver"), to_string(detectorVersion)},
                                         {QStringLiteral("podsoftver"), to_string(podVersion)},
                                         {QStringLiteral("segnum"), QString::number(segmentNumber)}});
    if (reply) {
        qWarning() << "Old network reply is still active before downloading next segment";
        dropReply();
    }
    // Set before the request goes out, as the progress and finish handlers measure the reply
    // against it.
    currentSegment = segmentNumber;
    reply = get_from_update_service(*network, url, requestTimeouts);
    if (!reply) {
        qWarning().noquote() << "Failed to start get of segment" << segmentNumber;
        fail();
        return;
    }
    // One segment at a time: a reply can take no more than a full segment's worth of memory.
    collect_reply_body(reply, qint64{ENCODED_SEGMENT_BYTES} + SEGMENT_SLACK_BYTES,
                       QStringLiteral("Segment %1 of the download").arg(segmentNumber));
    // With the reply itself as sender and context, these connections end with it, and dropReply
    // can cut them all in one call.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [this](qint64 received, qint64 total) { onProgress(received, total); });
    QObject::connect(reply, &QNetworkReply::finished, reply, [this] { onSegmentFinished(); });
}

void Hub2UpdateServerDownloader::Impl::dropReply()
{
    if (!reply)
        return;
    // Its late signals must not pass for the current segment's.
    QObject::disconnect(reply, nullptr, nullptr, nullptr);
    // abort() makes the reply emit finished(). Without the disconnect before it, onSegmentFinished
    // would run and report the dropped request as a failed download.
    reply->abort();
    reply->deleteLater();
    reply = nullptr;
}

void Hub2UpdateServerDownloader::Impl::onDeadline()
{
    qWarning().noquote() << "The download took longer than" << deadline.interval() << "ms; stopping";
    // From the event loop, as a request's own deadline does: the failure's receiver may destroy us. The
    // segment in flight then is aborted, not the one the deadline met, which may have finished meanwhile and
    // handed on to the next; a download started again meanwhile has a deadline of its own.
    QMetaObject::invokeMethod(
        owner,
        [this] {
            // The aborted reply finishes with an error, so the timeout takes the usual way through
            // onSegmentFinished to fail().
            if (reply && !deadline.isActive())
                reply->abort();
        },
        Qt::QueuedConnection);
}

void Hub2UpdateServerDownloader::Impl::onProgress(qint64 received, qint64 total)
{
    auto const percent = download_percent(appSize, totalSegments, currentSegment, received, total);
    qDebug().noquote() << "Download" << percent.overall << "% complete, on segment" << currentSegment
                       << "which is" << percent.segment << "% complete";
    emit owner->downloadProgress(percent.overall);
}

void Hub2UpdateServerDownloader::Impl::onSegmentFinished()
{
    QNetworkReply* const finished = reply;
    // Cleared before anything else, so that downloadSegment does not find the finished reply and
    // take it for an active one.
    reply = nullptr;
    // The reply is still emitting its signal, so it cannot be deleted here. It stays usable below
    // until control is back in the event loop.
    finished->deleteLater();
    if (reply_failed(finished)) {
        qWarning().noquote() << "Failed to download segment" << currentSegment << "-"
                             << reply_error_text(finished);
        fail();
        return;
    }
    QByteArray const body = take_reply_body(finished);
    if (!storeSegment(read_segment_answer(body), body.size())) {
        fail();
        return;
    }
    if (currentSegment < totalSegments)
        downloadSegment(currentSegment + 1);
    else
        finishSuccessfully();
}

// Appends a segment only after its kind, number, detector name and size have passed. False ends
// the whole download, as no segment is asked for twice.
bool Hub2UpdateServerDownloader::Impl::storeSegment(Segment const& segment, qsizetype bodySize)
{
    switch (segment.answer) {
    case SegmentAnswer::UNHANDLED:
        qWarning() << "Unhandleable segment respose encountered";
        return false;
    case SegmentAnswer::MISSING:
        qWarning().noquote() << "Requested segment" << currentSegment << "of" << totalSegments
                             << "but server says it doesn't exist";
        return false;
    case SegmentAnswer::PRESENT:
        break;
    }
    if (segment.number != currentSegment) {
        qWarning().noquote() << "We requested segment" << currentSegment << "but the server gave us segment"
                             << segment.number;
        return false;
    }
    if (segment.detectorName != detectorName) {
        qWarning().noquote() << "We requested a segment for" << detectorName << "but got a segment for"
                             << segment.detectorName;
        return false;
    }
    qDebug().noquote() << "segment" << currentSegment << "has" << bodySize << "bytes of response which is "
                       << segment.data.size() << "bytes of actual FW data";
    // Checked before writing, so the file never grows past the announced size: with 2000 of 2500
    // bytes stored, a segment of 500 fits and one of 501 is refused.
    if (bytesStored + segment.data.size() > appSize) {
        qWarning().noquote() << "Segment" << currentSegment << "takes the download beyond the announced"
                             << appSize << "bytes";
        return false;
    }
    qint64 const written = file->write(segment.data);
    // A segment without data writes 0 bytes and is refused here too.
    if (written <= 0 || written != segment.data.size()) {
        qWarning().noquote() << "Failed to write download segment to file:" << file->errorString();
        return false;
    }
    bytesStored += written;
    return true;
}

void Hub2UpdateServerDownloader::Impl::finishSuccessfully()
{
    // Only too few bytes can be found here, since storeSegment has already refused any excess.
    if (bytesStored != appSize) {
        qWarning().noquote() << "Download ended after" << bytesStored << "of the announced" << appSize
                             << "bytes";
        fail();
        return;
    }
    if (!commit()) {
        // Logged before the reset below, as the error text comes from the file object.
        qWarning().noquote() << "Failed to save download to" << owner->targetPath << ":"
                             << file->errorString();
        file.reset();
        fail();
        return;
    }
    file.reset();
    deadline.stop();
    qInfo().noquote() << "Finished writing download to" << owner->targetPath;
    // Comes last, with the file released and the deadline stopped, because a receiver may start
    // another download or destroy this one.
    emit owner->finished(true);
}

bool Hub2UpdateServerDownloader::Impl::commit()
{
    // Closing flushes what is still buffered, so a write error such as a full disk may show up
    // only now. The error is therefore looked at after the close and before the rename.
    file->close();
    if (file->error() != QFileDevice::NoError)
        return false;
    std::error_code renamed;
    // Replaces an existing target, which QFile::rename would refuse to do. The error_code form
    // reports a failure without throwing.
    std::filesystem::rename(file->fileName().toStdString(), owner->targetPath.toStdString(), renamed);
    if (renamed) {
        qWarning().noquote() << "Cannot put the download in place:"
                             << QString::fromStdString(renamed.message());
        return false;
    }
    // The file now belongs to the target path. Auto-removal stays on until this point, so that a
    // failed rename still gets its temporary file deleted.
    file->setAutoRemove(false);
    return true;
}

void Hub2UpdateServerDownloader::Impl::fail()
{
    file.reset();
    deadline.stop();
    emit owner->finished(false);
}

// The base class is built before Impl, so Impl can already use this object as parent and context
// for its Qt objects.
Hub2UpdateServerDownloader::Hub2UpdateServerDownloader(Version const& detectorVersion,
                                                       Version const& podVersion, QUrl const& serverUrl,
                                                       QString const& detectorName, int totalSegments,
                                                       int appSize, QObject* parent,
                                                       RequestTimeouts const& requestTimeouts,
                                                       DownloadDeadline const& downloadDeadline)
    : FirmwareDownloader(parent)
    , impl_(std::make_unique<Impl>(this, detectorVersion, podVersion, serverUrl, detectorName, totalSegments,
                                   appSize, requestTimeouts, downloadDeadline))
{
}

Hub2UpdateServerDownloader::~Hub2UpdateServerDownloader()
{
    // The replies go first: their destruction must not reach a half-destroyed Impl.
    delete impl_->network;
}

Version Hub2UpdateServerDownloader::detectorVersion() const
{
    return impl_->detectorVersion;
}

Version Hub2UpdateServerDownloader::gprVersion() const
{
    return impl_->gprVersion;
}

Version Hub2UpdateServerDownloader::podVersion() const
{
    return impl_->podVersion;
}

int Hub2UpdateServerDownloader::downloadSize() const
{
    return impl_->downloadSize();
}

// The target path has to be set by now, because start() places the temporary file beside it.
void Hub2UpdateServerDownloader::startDownloadImpl()
{
    impl_->start();
}

} // namespace fwup
