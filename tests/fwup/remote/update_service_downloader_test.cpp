/*
 * Runs the segmented firmware download against a fake HTTP service and checks the target file, the
 * log and the finished signal. The arithmetic for percentage, size and deadline is tested without
 * a server. The fixture SegmentedDownload holds the firmware, the service that serves it and a
 * temporary folder whose target file already has older content, so that a failure can be shown to
 * leave it alone. A test may set service.override to answer chosen segments itself, where
 * std::nullopt leaves a request to the normal answer. It then builds a downloader, starts it and
 * lets the event loop run until finished arrives.
 */
#include "fwup/remote/hub2_update_server_downloader.h"
#include "tests/support/fake_update_service.h"
#include "tests/support/heap_peak_watch.h"
#include "tests/support/message_capture.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

namespace {

using cvu::test::callback_wrapped;
using cvu::test::FakeUpdateService;
using cvu::test::HttpReply;
using cvu::test::MessageCapture;
using fwup::Version;

// Upper bound for one wait. The limits under test, 300 to 2000 ms, must stay well below it, or a
// failure that comes as it should would count as no result.
constexpr int WAIT_MS = 10000;
QString const NAME = QStringLiteral("ABCDE");
// Three segments: two full ones and 20000 bytes.
constexpr int FIRMWARE_BYTES = 2 * FakeUpdateService::SEGMENT_BYTES + 20000;

// The seed is fixed, so each run serves the same bytes. bounded(256) gives 0 to 255, so zero bytes
// and values above 127 pass through the base64 and the file too.
QByteArray random_bytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (auto& byte : bytes)
        byte = static_cast<char>(generator.bounded(256));
    return bytes;
}

// A file that cannot be opened reads as a marker text, so a lost file is told apart from an empty
// one and does not compare equal to PREVIOUS.
QByteArray read_file(QString const& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Segments count from 1. A URL without segnum, or with one that is no number, gives 0, which
// matches none of them.
int segment_of(QUrl const& url)
{
    return QUrlQuery(url).queryItemValue(QStringLiteral("segnum")).toInt();
}

// One row for download_percent(): its five arguments, then the two percentages expected. A total
// of -1 stands for a reply that does not state its size; a full segment is then expected to take
// 740000 * 4 / 3 = 986666 encoded bytes. Rows are filled by position, so the field order matters.
struct Percent {
    int appSize;
    int totalSegments;
    int segment;
    qint64 received;
    qint64 total;
    // Percent of the whole download, rounded down: 55.5 is reported as 55.
    int overall;
    int ofSegment;
};

// Shares are counted in segments of 740000 bytes. Of 1184000 bytes, segment 1 holds 0.625 and
// segment 2 the other 444000, which is 0.375. Half of segment 2 gives 81.25, reported as 81; 0
// bytes of a stated 0 leave the 62 that segment 1 earned.
TEST(DownloadPercent, FollowsTheSegmentShares)
{
    Percent const cases[] = {
        // Segment 2 of 3 at half of a reply that does not state its size: (0.37 + 0.5 * 0.37) * 100.
        {2000000, 3, 2, 493333, -1, 55, 50},
        // The reply states its size: 0.5 * 0.37 * 100 = 18.5.
        {2000000, 3, 1, 493333, 986666, 18, 50},
        // The last segment's share is the remainder's: (0.625 + 0.5 * 0.375) * 100.
        {1184000, 2, 2, 1, 2, 81, 50},
        {1184000, 2, 2, 0, 0, 62, 0},
        // One segment of exactly 740000 bytes has no share of its own.
        {740000, 1, 1, 493333, 986666, 0, 50},
        // Nothing expected of the last segment: it adds nothing instead of dividing by zero.
        {1480000, 2, 2, 100, -1, 50, 0},
        {0, 1, 1, 100, -1, 0, 0},
    };
    for (auto const& c : cases) {
        auto const percent =
            fwup::download_percent(c.appSize, c.totalSegments, c.segment, c.received, c.total);
        EXPECT_EQ(percent.overall, c.overall)
            << c.appSize << " segment " << c.segment << " at " << c.received;
        EXPECT_EQ(percent.segment, c.ofSegment)
            << c.appSize << " segment " << c.segment << " at " << c.received;
    }
}

// The size is that of the encoded replies: 2000000 * 4 / 3 = 2666666, plus 1024 and the 5 letters
// of the name for each of 3 segments, 3087 together, makes 2669753. The second announcement would
// come to more than 2.8 billion, beyond a 32-bit int, so the result stops at 2147483647.
TEST(DownloadSize, AllowsForEverySegmentAndTheEncoding)
{
    fwup::Hub2UpdateServerDownloader const downloader({1, 0, 0}, {2, 0, 0}, QUrl(), NAME, 3, 2000000);
    EXPECT_EQ(downloader.downloadSize(), 2669753);
    fwup::Hub2UpdateServerDownloader const huge({1, 0, 0}, {2, 0, 0}, QUrl(), NAME, 2902, 2147483647);
    EXPECT_EQ(huge.downloadSize(), 2147483647) << "capped, not overflowed";
}

// Members are built in the order of their declaration: service takes firmware, so firmware must be
// declared before it, and folder must exist before the constructor body writes into it.
class SegmentedDownload : public ::testing::Test {
protected:
    SegmentedDownload()
        : firmware(random_bytes(FIRMWARE_BYTES))
        , service(NAME, firmware)
    {
        target = folder.filePath(QStringLiteral("download"));
        QFile file(target);
        // ASSERT_TRUE returns from the function and so cannot be used in a constructor; a failed
        // open is only recorded here.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(PREVIOUS);
    }

    // An empty serverUrl stands for the fake service, so a test can pass {} there to reach the
    // deadline argument. totalSegments has to fit appSize: 1500000 bytes need 3 segments of up to
    // 740000, and a start with 2 or 4 is refused.
    std::unique_ptr<fwup::Hub2UpdateServerDownloader>
    makeDownloader(int totalSegments = 3, int appSize = FIRMWARE_BYTES,
                   fwup::RequestTimeouts const& timeouts = {}, QUrl const& serverUrl = {},
                   fwup::DownloadDeadline const& deadline = {})
    {
        auto made = std::make_unique<fwup::Hub2UpdateServerDownloader>(
            Version{2, 5, 0}, Version{1, 7, 0}, serverUrl.isEmpty() ? service.baseUrl() : serverUrl, NAME,
            totalSegments, appSize, nullptr, timeouts, deadline);
        made->targetPath = target;
        return made;
    }

    // Runs one download to its end; the result of its one finished signal.
    std::optional<bool> download(fwup::Hub2UpdateServerDownloader& downloader)
    {
        // wait() notices only a signal that arrives while it runs. A finished emitted inside
        // startDownloadImpl() would therefore run into the time-out and give std::nullopt, which
        // equals neither true nor false in the callers' checks.
        QSignalSpy finished(&downloader, &fwup::FirmwareDownloader::finished);
        downloader.startDownloadImpl();
        if (!finished.wait(WAIT_MS))
            return std::nullopt;
        // Keeps the event loop running a little longer, so that a second finished would be
        // counted.
        QTest::qWait(20);
        EXPECT_EQ(finished.count(), 1);
        return finished.front().front().toBool();
    }

    // Lists the segments in the order of the requests, over all downloads of the test, repeats
    // included.
    QList<int> requestedSegments() const
    {
        QList<int> segments;
        for (auto const& url : service.server.requests())
            segments << segment_of(url);
        return segments;
    }

    static constexpr char PREVIOUS[] = "the previous download";

    QByteArray firmware;
    FakeUpdateService service;
    QTemporaryDir folder;
    QString target;
};

TEST_F(SegmentedDownload, FetchesEverySegmentInTurnIntoTheTargetFile)
{
    auto downloader = makeDownloader();
    QList<int> progress;
    QObject::connect(downloader.get(), &fwup::FirmwareDownloader::downloadProgress,
                     [&progress](int percent) { progress << percent; });

    ASSERT_EQ(download(*downloader), true);

    EXPECT_EQ(requestedSegments(), (QList<int>{1, 2, 3}));
    EXPECT_EQ(service.server.requests().front().path(), QStringLiteral("/detcode"));
    EXPECT_EQ(service.server.requests().front().query(QUrl::FullyEncoded),
              QStringLiteral("callback=x&detectorname=ABCDE&detsoftver=2.5.0&podsoftver=1.7.0&segnum=1"));
    EXPECT_TRUE(read_file(target) == firmware) << "the file holds exactly the firmware";
    ASSERT_FALSE(progress.isEmpty());
    // Progress must not fall back when the next segment starts at 0 bytes: 740000 / 1500000 is
    // 49.33 percent, so segment 2 goes on from 49.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_TRUE(progress.contains(49)) << "the end of segment 1: 740000 of 1500000 bytes";
    EXPECT_GE(progress.back(), 99);

    // Another start truncates and fetches from segment 1 again.
    ASSERT_EQ(download(*downloader), true);
    // The request list carries on from the first run, so a full second run shows as a further 1,
    // 2, 3.
    EXPECT_EQ(requestedSegments(), (QList<int>{1, 2, 3, 1, 2, 3}));
    EXPECT_TRUE(read_file(target) == firmware);
}

// The second start comes before the event loop has run, with the first download still under way.
// The extra 50 ms would reveal a late finished from the first one, and the file comparison would
// reveal bytes of both mixed together.
TEST_F(SegmentedDownload, ARestartWhileRunningLeavesOneDownloadAndOneResult)
{
    auto downloader = makeDownloader();
    QSignalSpy finished(downloader.get(), &fwup::FirmwareDownloader::finished);
    downloader->startDownloadImpl();
    downloader->startDownloadImpl();
    ASSERT_TRUE(finished.wait(WAIT_MS));
    QTest::qWait(50);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(finished.front().front().toBool());
    EXPECT_TRUE(read_file(target) == firmware);
}

// One way for a download to break off: the request for `segment` gets `reply`, other requests get
// the normal answer, and the log must then contain all of `messages`.
struct Failure {
    // Becomes the end of the test's name through the lambda of the suite, so it has to be unique
    // there and made of letters, digits or underscores.
    char const* name;
    int segment; // the one answered by `reply`
    HttpReply reply;
    QStringList messages;
};

// gtest finds this function through the type of its argument; without it a failing case would be
// shown as the raw bytes of the struct.
void PrintTo(Failure const& failure, std::ostream* out)
{
    *out << failure.name;
}

// Number, name and data are free parameters, so that each can disagree with the request on its
// own. Empty data gives an empty string, which the NoBytes case relies on.
QJsonObject segment_answer(int segment, QString const& name, QByteArray const& data)
{
    return {{"segmentNumber", segment},
            {"detectorName", name},
            {"segment", QString::fromLatin1(data.toBase64())}};
}

HttpReply wrapped(QJsonObject const& object)
{
    return {200, callback_wrapped(object)};
}

class SegmentedDownloadFailure : public SegmentedDownload, public ::testing::WithParamInterface<Failure> {};

// Compared with the logged text, so the two have to agree letter for letter.
QString const UNHANDLEABLE = QStringLiteral("Unhandleable segment respose encountered");

// The two byte-count cases lie on either side of the announcement: segments 1 and 2 bring 1480000
// bytes, so 20001 more make 1500001 and 19999 more make 1499999, while 20000 would fit exactly.
// Oversized sends 3000003 bytes without stating a size, so the limit of 1052202 has to work on
// what arrives and not on an announced length.
INSTANTIATE_TEST_SUITE_P(
    Answers, SegmentedDownloadFailure,
    ::testing::Values(Failure{"OtherSegment",
                              2,
                              wrapped(segment_answer(3, NAME, "data")),
                              {"We requested segment 2 but the server gave us segment 3"}},
                      Failure{"NameInOtherCase",
                              2,
                              wrapped(segment_answer(2, "abcde", "data")),
                              {"We requested a segment for ABCDE but got a segment for abcde"}},
                      Failure{"SegmentDoesNotExist",
                              2,
                              wrapped({{"request", "Segment number requested is not valid 2"}}),
                              {"Requested segment 2 of 3 but server says it doesn't exist"}},
                      Failure{"OtherRefusal",
                              2,
                              wrapped({{"request", "Try later"}}),
                              {"Unexpected response from the server", UNHANDLEABLE}},
                      Failure{"KeysMissing",
                              2,
                              wrapped({{"detectorName", NAME}}),
                              {"Download segment response does not contain segmentNumber",
                               "Download segment response does not contain segment", UNHANDLEABLE}},
                      Failure{"NotJson",
                              1,
                              {200, "x(<html>)"},
                              {"Error parsing segment download response JSON:", UNHANDLEABLE}},
                      Failure{"NoBytes",
                              2,
                              wrapped(segment_answer(2, NAME, {})),
                              {"Failed to write download segment to file:"}},
                      Failure{"ServerError", 2, {503, "busy"}, {"Failed to download segment 2 -"}},
                      Failure{"CutShort",
                              2,
                              {200, callback_wrapped(segment_answer(2, NAME, "data")),
                               HttpReply::Body::CUT_SHORT},
                              {"Failed to download segment 2 -"}},
                      // A server cannot have the utility fetch or store more than it announced.
                      Failure{"MoreBytesThanAnnounced",
                              3,
                              wrapped(segment_answer(3, NAME, QByteArray(20001, 'x'))),
                              {"Segment 3 takes the download beyond the announced 1500000 bytes"}},
                      Failure{"FewerBytesThanAnnounced",
                              3,
                              wrapped(segment_answer(3, NAME, QByteArray(19999, 'x'))),
                              {"Download ended after 1499999 of the announced 1500000 bytes"}},
                      Failure{"Oversized",
                              2,
                              {200, "x(" + QByteArray(3000000, ' ') + ")", HttpReply::Body::UNSIZED},
                              {"Segment 2 of the download is larger than 1052202 bytes",
                               "Failed to download segment 2 -"}}),
    [](auto const& info) { return std::string(info.param.name); });

// A failure at segment 2 means two requests, 1 and 2, and none for 3. Segment 1 has been fetched
// by then, yet the target must still hold PREVIOUS and the folder no second file, so what was
// received has to be kept apart and dropped.
TEST_P(SegmentedDownloadFailure, FailsAtThatSegmentAndKeepsThePreviousFile)
{
    auto const& failure = GetParam();
    service.override = [&failure](QUrl const& url) -> std::optional<HttpReply> {
        if (segment_of(url) == failure.segment)
            return failure.reply;
        return std::nullopt;
    };
    auto downloader = makeDownloader();
    MessageCapture capture;

    ASSERT_EQ(download(*downloader), false);

    EXPECT_EQ(requestedSegments().size(), failure.segment) << "nothing is asked after the failure";
    EXPECT_EQ(read_file(target), QByteArray(PREVIOUS)) << "no partial download is left behind";
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"download"});
    for (auto const& message : failure.messages)
        EXPECT_TRUE(capture.contains(message)) << message.toStdString() << "\n"
                                               << capture.texts().join('\n').toStdString();
}

// Only the first limit is set, to 300 ms; the second keeps its default. Segment 2 never gets its
// answer, so without a limit download() would give up after 10 seconds with std::nullopt instead
// of false.
TEST_F(SegmentedDownload, ASilentServerFailsTheDownloadAfterTheTimeOut)
{
    service.override = [](QUrl const& url) -> std::optional<HttpReply> {
        if (segment_of(url) == 2)
            return HttpReply{200, {}, HttpReply::Body::NONE};
        return std::nullopt;
    };
    auto downloader = makeDownloader(3, FIRMWARE_BYTES, {std::chrono::milliseconds(300)});
    MessageCapture capture;
    ASSERT_EQ(download(*downloader), false);
    EXPECT_TRUE(capture.contains(QStringLiteral("Failed to download segment 2 -")));
    EXPECT_EQ(read_file(target), QByteArray(PREVIOUS));
}

// Bytes keep arriving here, so a limit on silence would not end the request. The second limit
// does: it bounds the request as a whole, and its 800 ms appear in the message.
TEST_F(SegmentedDownload, ADrippingServerFailsTheDownloadAtTheDeadline)
{
    service.override = [this](QUrl const& url) -> std::optional<HttpReply> {
        if (segment_of(url) == 2)
            return HttpReply{200, callback_wrapped(service.segmentAnswer(2)), HttpReply::Body::DRIPPING};
        return std::nullopt;
    };
    auto downloader =
        makeDownloader(3, FIRMWARE_BYTES, {std::chrono::milliseconds(5000), std::chrono::milliseconds(800)});
    MessageCapture capture;
    ASSERT_EQ(download(*downloader), false);
    EXPECT_TRUE(capture.contains(QStringLiteral("took longer than 800 ms; stopping")));
    EXPECT_TRUE(capture.contains(QStringLiteral("Failed to download segment 2 -")));
    EXPECT_EQ(read_file(target), QByteArray(PREVIOUS));
}

// The deadline is the allowance plus the size divided by the pace, cut to whole milliseconds: 10 +
// 1500 * 1000 / 1000 = 1510. At INT_MAX the size in bytes times 1000 no longer fits 32 bits, so
// this row also guards the width of the arithmetic.
TEST(DownloadDeadline, GivesTheAllowanceAndTheBytesAtTheFloorPace)
{
    using std::chrono::milliseconds;
    fwup::DownloadDeadline const standard;
    EXPECT_EQ(standard.forSize(0), fwup::UPDATE_SERVICE_DEADLINE);
    EXPECT_EQ(standard.forSize(fwup::DOWNLOAD_FLOOR_BYTES_PER_SECOND * 60),
              fwup::UPDATE_SERVICE_DEADLINE + milliseconds(60000));
    // The largest offer the downloader takes still has a deadline, and a finite one.
    EXPECT_EQ(standard.forSize(INT_MAX), fwup::UPDATE_SERVICE_DEADLINE + milliseconds(262143999));
    EXPECT_EQ((fwup::DownloadDeadline{milliseconds(10), 1000}.forSize(1500)), milliseconds(1510));
}

// Every segment comes well inside its request's limits, but the three of them take longer than the
// whole download may.
TEST_F(SegmentedDownload, ADownloadThatOutlastsItsOwnDeadlineFailsAsATimedOutRequestDoes)
{
    // Three such answers take about 1800 ms against a deadline of 1000 ms, while each stays far
    // below the 5000 ms of its request. Segment 2 would be complete at about 1200 ms, so the
    // deadline strikes before segment 3 is asked for.
    constexpr int SEGMENT_DELAY_MS = 600;
    service.override = [this](QUrl const& url) -> std::optional<HttpReply> {
        return HttpReply{200, callback_wrapped(service.segmentAnswer(segment_of(url))),
                         HttpReply::Body::SIZED, SEGMENT_DELAY_MS};
    };
    using std::chrono::milliseconds;
    fwup::RequestTimeouts const generous{milliseconds(5000), milliseconds(5000)};
    // Built only to read downloadSize(), which is 2000000 + 3 * 1029 = 2003087, and replaced
    // below. With that number as the bytes per second and no allowance, the deadline for the same
    // size is exactly 1000 ms.
    auto downloader = makeDownloader(3, FIRMWARE_BYTES);
    // About a second for the download's 2 MB.
    fwup::DownloadDeadline const deadline{milliseconds(0), downloader->downloadSize()};
    downloader = makeDownloader(3, FIRMWARE_BYTES, generous, {}, deadline);
    MessageCapture capture;

    ASSERT_EQ(download(*downloader), false);

    EXPECT_TRUE(capture.contains(QStringLiteral("The download took longer than 1000 ms; stopping")))
        << capture.texts().join('\n').toStdString();
    EXPECT_TRUE(capture.contains(QStringLiteral("Failed to download segment")));
    // The limit of a single request must not be what ended the download.
    EXPECT_FALSE(capture.contains(QStringLiteral("The request for")));
    EXPECT_LT(requestedSegments().size(), 3);
    EXPECT_EQ(read_file(target), QByteArray(PREVIOUS));
}

// The first download's second segment is never answered, so that its deadline ends it; the handler of that
// end starts the next download at once, which the first one's deadline, its abort still running, must
// leave alone.
TEST_F(SegmentedDownload, ADownloadStartedAsThePreviousOnesDeadlineExpiresIsNotAbortedByIt)
{
    using std::chrono::milliseconds;
    // Counts requests over both downloads, not segment numbers. Request 2 is segment 2 of the
    // first download and stays unanswered; the same segment of the next download is request 4 and
    // is served.
    int answered = 0;
    service.override = [&answered](QUrl const&) -> std::optional<HttpReply> {
        if (++answered == 2)
            return HttpReply{200, {}, HttpReply::Body::NONE};
        return std::nullopt;
    };
    auto downloader = makeDownloader();
    // About two seconds for the download's 2 MB; each request alone may wait far longer.
    fwup::DownloadDeadline const deadline{milliseconds(0), downloader->downloadSize() / 2};
    // Half the size as the pace gives 2003087 / 1001543 seconds, cut to 2000 ms. The request
    // limits of 60000 ms lie beyond WAIT_MS, so they cannot be what ends the first download within
    // the test.
    downloader = makeDownloader(3, FIRMWARE_BYTES, {milliseconds(60000), milliseconds(60000)}, {}, deadline);
    MessageCapture capture;
    QList<bool> results;
    // Runs inside the emission of finished, which is the moment under test. Only the first result
    // starts another download; without that condition each end would start the next one.
    QObject::connect(downloader.get(), &fwup::FirmwareDownloader::finished, [&](bool success) {
        results << success;
        if (results.size() == 1)
            downloader->startDownloadImpl();
    });
    downloader->startDownloadImpl();
    ASSERT_TRUE(QTest::qWaitFor([&] { return results.size() == 2; }, WAIT_MS));
    // Gives a leftover of the first download time to show up as a third result.
    QTest::qWait(50);

    EXPECT_TRUE(capture.contains(QStringLiteral("The download took longer than 2000 ms; stopping")));
    EXPECT_EQ(results, (QList<bool>{false, true})) << capture.texts().join('\n').toStdString();
    EXPECT_TRUE(read_file(target) == firmware);
    EXPECT_EQ(requestedSegments(), (QList<int>{1, 2, 1, 2, 3}));
}

TEST_F(SegmentedDownload, LogsNoPasswordOfTheServiceUrl)
{
    service.override = [](QUrl const& url) -> std::optional<HttpReply> {
        if (segment_of(url) == 2)
            return HttpReply{404, "gone"};
        return std::nullopt;
    };
    QUrl withPassword = service.baseUrl();
    withPassword.setUserName(QStringLiteral("user"));
    withPassword.setPassword(QStringLiteral("secret"));
    auto downloader = makeDownloader(3, FIRMWARE_BYTES, {}, withPassword);
    MessageCapture capture;
    ASSERT_EQ(download(*downloader), false);
    auto const logged = capture.texts().join('\n');
    EXPECT_TRUE(logged.contains(QStringLiteral("Failed to download segment 2 -"))) << logged.toStdString();
    // Shows that the service's address was logged at all; otherwise the absence of the password
    // would prove nothing.
    EXPECT_TRUE(logged.contains(QStringLiteral("127.0.0.1"))) << logged.toStdString();
    EXPECT_FALSE(logged.contains(QStringLiteral("secret"))) << logged.toStdString();
}

// The heap may grow by a few segments' worth while one segment is fetched, decoded and written, never
// by what the server sends or announces.
constexpr std::int64_t PEAK_LIMIT_BYTES = 8 * std::int64_t{fwup::ENCODED_SEGMENT_BYTES};

TEST_F(SegmentedDownload, KeepsThePeakMemoryWithinAFewSegments)
{
    // GTEST_SKIP returns from the test, so neither of the two measurements below runs without the
    // watch.
    if (!cvu::test::HeapPeakWatch::available())
        GTEST_SKIP() << "the heap is watched only in sanitized builds";
    // The replies are made before the heap is watched: only what the downloader holds counts.
    QList<QByteArray> segments;
    for (int segment = 1; segment <= 3; ++segment)
        segments << callback_wrapped(service.segmentAnswer(segment));
    // Segment numbers start at 1 and the list at 0. A QByteArray shares its data when copied, so
    // handing out a reply does not by itself duplicate the body.
    service.override = [&segments](QUrl const& url) -> std::optional<HttpReply> {
        return HttpReply{200, segments.value(segment_of(url) - 1)};
    };
    {
        // The surrounding braces end this downloader and its watch before the second measurement
        // is set up.
        auto downloader = makeDownloader();
        cvu::test::HeapPeakWatch const watch;
        ASSERT_EQ(download(*downloader), true);
        EXPECT_LT(watch.peakGrowth(), PEAK_LIMIT_BYTES);
    }
    // An announcement of 600 MB whose first segment goes on and on.
    constexpr int HUGE_SEGMENTS = 811;
    QByteArray const endless = "x(" + QByteArray(40000000, ' ') + ")";
    service.override = [&endless](QUrl const&) -> std::optional<HttpReply> {
        return HttpReply{200, endless, HttpReply::Body::UNSIZED};
    };
    // Taking 1000 bytes off 811 full segments leaves the last one partly filled, so 811 is still
    // the count that the size needs. Otherwise the download would be refused before its first
    // request and the limit on a reply never be reached.
    auto downloader = makeDownloader(HUGE_SEGMENTS, HUGE_SEGMENTS * fwup::SEGMENT_PAYLOAD_BYTES - 1000);
    MessageCapture capture;
    cvu::test::HeapPeakWatch const watch;
    ASSERT_EQ(download(*downloader), false);
    EXPECT_LT(watch.peakGrowth(), PEAK_LIMIT_BYTES);
    EXPECT_TRUE(capture.contains(QStringLiteral("Segment 1 of the download is larger than")));
}

// 1500000 bytes are two full segments and 20000 bytes, so the counts 4 and 2 do not fit. The first
// case has the fitting count and fails on its folder instead. Each refusal has to arrive as a
// finished signal after the call has returned, just as a failure during the download does.
TEST_F(SegmentedDownload, RefusesFromTheEventLoopWhatItCannotStart)
{
    struct Case {
        char const* name;
        QString target;
        int totalSegments;
        char const* message;
    };
    Case const cases[] = {
        {"missing folder", folder.filePath(QStringLiteral("missing/download")), 3, "Failed to open"},
        {"more segments than the size needs", target, 4,
         "Refusing a download of 4 segments for 1500000 bytes"},
        {"fewer segments than the size needs", target, 2,
         "Refusing a download of 2 segments for 1500000 bytes"},
    };
    for (auto const& c : cases) {
        auto downloader = makeDownloader(c.totalSegments);
        downloader->targetPath = c.target;
        QSignalSpy finished(downloader.get(), &fwup::FirmwareDownloader::finished);
        MessageCapture capture;
        downloader->startDownloadImpl();
        EXPECT_EQ(finished.count(), 0) << c.name << ": not from inside the call";
        ASSERT_TRUE(finished.wait(WAIT_MS)) << c.name;
        EXPECT_FALSE(finished.front().front().toBool()) << c.name;
        EXPECT_TRUE(capture.contains(QString::fromLatin1(c.message))) << c.name;
    }
    // The request list is not cleared between the cases, so this one check covers all of them.
    EXPECT_TRUE(service.server.requests().isEmpty());
}

// The handler deletes the downloader while that object is still emitting, once after a success and
// once after a failure. The downloader must therefore not touch its own members after finished.
TEST_F(SegmentedDownload, ItsOwnerMayDestroyItOnFinished)
{
    for (bool const succeeds : {true, false}) {
        service.override = [succeeds](QUrl const&) -> std::optional<HttpReply> {
            if (succeeds)
                return std::nullopt;
            return HttpReply{500, {}};
        };
        // Taken out of the unique_ptr because the handler deletes it; with both as owners it would
        // be freed twice.
        auto* downloader = makeDownloader().release();
        std::optional<bool> result;
        QObject::connect(downloader, &fwup::FirmwareDownloader::finished,
                         [&result, downloader](bool success) {
                             result = success;
                             delete downloader;
                         });
        downloader->startDownloadImpl();
        EXPECT_TRUE(QTest::qWaitFor([&result] { return result.has_value(); }, WAIT_MS));
        EXPECT_EQ(result, succeeds);
        // Lets events that are still queued run, so that one aimed at the deleted object has a
        // chance to show.
        QTest::qWait(20);
    }
}

} // namespace
