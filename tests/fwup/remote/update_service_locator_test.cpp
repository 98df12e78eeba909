/*
 * Checks how a locator searches for the latest firmware and when it then hands out a downloader.
 * One test covers a locator that finds nothing; the others build on UpdateQuery, which points a
 * locator at a local HTTP server, sets the reply and waits for searchFinished. That signal only
 * says that the search has ended, with or without an offer, so the outcome is read from
 * latestVersionDownloader() and the captured log. Most replies are variations of OFFER, a complete
 * answer that is accepted as it stands.
 */
#include "fwup/remote/hub2_update_server_firmware_locator.h"
#include "fwup/remote/noop_remote_firmware_locator.h"
#include "state_machine_fakes.h"
#include "tests/support/fake_update_service.h"
#include "tests/support/message_capture.h"

#include <QJsonArray>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using cvu::test::callback_wrapped;
using cvu::test::FakeIdentity;
using cvu::test::HttpReply;
using cvu::test::LocalHttpServer;
using cvu::test::MessageCapture;
using fwup::DetectorType;
using fwup::Version;

constexpr int WAIT_MS = 5000;
// Has to stay well below WAIT_MS, so that the search ends by its own limit and not because the
// test stops waiting.
auto const SHORT_TIMEOUT = std::chrono::milliseconds(300);

// The type decides whether a locator takes the search: those built here for PELLAM_MODEL_1 accept
// this identity and refuse MODEL_2. The {6, 1, 0} given to control_pod() does not appear in the
// query, which asks with podsoftver=0.0.0.
FakeIdentity const MODEL_1(QStringLiteral("S1"), DetectorType::PELLAM_MODEL_1,
                           cvu::test::control_pod({6, 1, 0}));
FakeIdentity const MODEL_2(QStringLiteral("S2"), DetectorType::PELLAM_OSTREL);

// The numbers agree with each other: two segments of 740000 bytes leave 520000 for a third. The
// suffix of detver is dropped on reading, which gives 2.5.0.
QJsonObject const OFFER{{"update", true},
                        {"appsize", 2000000},
                        {"totalsegments", 3},
                        {"detver", "2.5.0-beta"},
                        {"podver", "1.7.0"}};

// Takes the object by value, so OFFER itself stays unchanged. An existing key gets the new value.
QJsonObject with(QJsonObject object, QString const& key, QJsonValue const& value)
{
    object.insert(key, value);
    return object;
}

QJsonObject without(QJsonObject object, QString const& key)
{
    object.remove(key);
    return object;
}

// The refused search comes first, so a signal wrongly queued for it would raise the count to 2.
// The accepted one has to return before searchFinished is emitted, which the count of 0 right
// after the call shows.
TEST(NoopRemoteFirmwareLocator, AnswersItsOwnTypeFromTheEventLoopWithNothing)
{
    fwup::NoopRemoteFirmwareLocator locator(DetectorType::PELLAM_MODEL_1, 0);
    QSignalSpy finished(&locator, &fwup::RemoteFirmwareLocator::searchFinished);

    EXPECT_FALSE(locator.startSearchForLatestVersion(MODEL_2));
    EXPECT_TRUE(locator.startSearchForLatestVersion(MODEL_1));
    EXPECT_EQ(finished.count(), 0) << "not from inside the call";
    ASSERT_TRUE(finished.wait(WAIT_MS));
    QTest::qWait(20);
    EXPECT_EQ(finished.count(), 1) << "the other type's search never finishes";
    EXPECT_EQ(locator.latestVersionDownloader(), nullptr);
}

class UpdateQuery : public ::testing::Test {
protected:
    // Searches for MODEL_1 with the server answering `reply`; true when searchFinished() came.
    bool search(HttpReply const& reply)
    {
        // The handler stays installed after this function returns, so it keeps its own copy of the
        // reply; callers often pass a temporary.
        server.setHandler([reply](QUrl const&) { return reply; });
        return search();
    }

    // False when the locator refuses the search, when no signal comes in time or when more than
    // one has come. An unsuccessful query still gives true, as long as the search ends. The spy
    // watches the present locator, so makeLocator() has to be called before.
    bool search()
    {
        QSignalSpy finished(locator.get(), &fwup::RemoteFirmwareLocator::searchFinished);
        if (!locator->startSearchForLatestVersion(MODEL_1))
            return false;
        return finished.wait(WAIT_MS) && finished.count() == 1;
    }

    static HttpReply answer(QJsonObject const& object) { return {200, callback_wrapped(object)}; }

    // Replaces the locator from SetUp(), and with it any offer that one held.
    void makeLocator(QUrl const& base, fwup::RequestTimeouts const& timeouts = {})
    {
        locator = std::make_unique<fwup::Hub2UpdateServerFirmwareLocator>(
            DetectorType::PELLAM_MODEL_1, QStringLiteral("ABC"), base, timeouts);
    }

    void SetUp() override { makeLocator(server.baseUrl()); }

    // Declared before locator, because members are destroyed in reverse order: the locator goes
    // first, while the server still exists.
    LocalHttpServer server;
    std::unique_ptr<fwup::Hub2UpdateServerFirmwareLocator> locator;
};

// The path /service/v1 and the query key=value of the base URL are both replaced, and only its
// host and port remain in use. The single request also shows that the refused search for MODEL_2
// asked the server nothing.
TEST_F(UpdateQuery, AsksForTheLatestFirmwareOfItsModelOnlyWhateverTheBaseUrlSays)
{
    QUrl base = server.baseUrl();
    base.setPath(QStringLiteral("/service/v1"));
    base.setQuery(QStringLiteral("key=value"));
    makeLocator(base);

    EXPECT_FALSE(locator->startSearchForLatestVersion(MODEL_2));
    ASSERT_TRUE(search(answer(OFFER)));

    ASSERT_EQ(server.requests().size(), 1);
    QUrl const asked = server.requests().front();
    EXPECT_EQ(asked.path(), QStringLiteral("/update"));
    EXPECT_EQ(
        asked.query(QUrl::FullyEncoded),
        QStringLiteral("callback=x&action=getdetver&detectorname=ABC&detsoftver=0.0.0&podsoftver=0.0.0"));
}

TEST_F(UpdateQuery, AnOfferGivesAFreshDownloaderOfItsVersionsEachTime)
{
    MessageCapture capture;
    ASSERT_TRUE(search(answer(OFFER)));
    EXPECT_TRUE(capture.contains(QStringLiteral(
        "There is an update available for ABC: det 2.5.0, pod 1.7.0. It is 2000000 bytes (2 MB)")));

    // Asking for a downloader does not use up the offer: a second call gives another object, and
    // the caller owns each.
    auto first = locator->latestVersionDownloader();
    auto second = locator->latestVersionDownloader();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->detectorVersion(), (Version{2, 5, 0}));
    EXPECT_EQ(first->podVersion(), (Version{1, 7, 0}));
    EXPECT_EQ(first->gprVersion(), (Version{0, 0, 0}));
    // 1024 bytes and the 3 letters of ABC for each of the 3 segments, plus 2000000 * 4 / 3 rounded
    // down, which makes 2669747.
    EXPECT_EQ(first->downloadSize(), (1024 + 3) * 3 + 2666666);

    // A later answer that cannot be read withdraws the offer.
    ASSERT_TRUE(search(answer(without(OFFER, "podver"))));
    EXPECT_EQ(locator->latestVersionDownloader(), nullptr);
}

// The text 5 has the right JSON type, so the offer stands with version 0.0.0. The number 5 in the
// same place withdraws the offer, as the VersionNotAString case shows.
TEST_F(UpdateQuery, ReadsADetectorVersionTextThatIsNoVersionAsZero)
{
    ASSERT_TRUE(search(answer(with(OFFER, "detver", "5"))));
    auto const downloader = locator->latestVersionDownloader();
    ASSERT_NE(downloader, nullptr);
    EXPECT_EQ(downloader->detectorVersion(), (Version{0, 0, 0}));
}

// A reply that must leave the locator without an offer, and the texts that the log must then
// contain.
struct WithoutOffer {
    char const* name;
    HttpReply reply;
    QStringList messages;
};

// Lets gtest name the case in its output instead of showing the bytes of the struct.
void PrintTo(WithoutOffer const& c, std::ostream* out)
{
    *out << c.name;
}

class UpdateQueryWithoutOffer : public UpdateQuery, public ::testing::WithParamInterface<WithoutOffer> {};

QString const UNREADABLE = QStringLiteral("Failed to parse server response for latest version");

// NoUpdateButAKeyMissing shows that the keys are checked before the update flag counts: the answer
// is unreadable, not a plain no. EveryKeyMissing expects all five keys to be reported, so reading
// must not stop at the first. In Oversized, mid(2) cuts the opening x( so that the 200000 spaces
// stand inside the brackets, where JSON allows them; only the limit of 65536 bytes can reject that
// answer.
INSTANTIATE_TEST_SUITE_P(
    Answers, UpdateQueryWithoutOffer,
    ::testing::Values(
        WithoutOffer{"NoUpdate",
                     {200, callback_wrapped(with(OFFER, "update", false))},
                     {"Server indicates no update available for ABC"}},
        WithoutOffer{"NoUpdateButAKeyMissing",
                     {200, callback_wrapped(without(with(OFFER, "update", false), "appsize"))},
                     {"Update query response does not contain appsize", UNREADABLE}},
        WithoutOffer{"TrailingLineBreak",
                     {200, callback_wrapped(OFFER) + "\n"},
                     {"Error parsing update query response JSON:", UNREADABLE}},
        WithoutOffer{
            "NotJson", {200, "<html>busy</html>"}, {"Error parsing update query response JSON:", UNREADABLE}},
        WithoutOffer{"VersionNotAString",
                     {200, callback_wrapped(with(OFFER, "detver", 5))},
                     {"Update query response's detver malformed", UNREADABLE}},
        WithoutOffer{"SizeNotANumber",
                     {200, callback_wrapped(with(OFFER, "appsize", QJsonArray{1}))},
                     {"Update query response's appsize malformed", UNREADABLE}},
        WithoutOffer{"EveryKeyMissing",
                     {200, callback_wrapped({})},
                     {"Update query response does not contain update", "does not contain appsize",
                      "does not contain totalsegments", "does not contain detver", "does not contain podver",
                      UNREADABLE}},
        // More segments than the size needs would have the downloader ask without end.
        WithoutOffer{"MoreSegmentsThanTheSizeNeeds",
                     {200, callback_wrapped(with(OFFER, "totalsegments", 4))},
                     {"Update query response announces 4 segments for 2000000 bytes", UNREADABLE}},
        WithoutOffer{"FewerSegmentsThanTheSizeNeeds",
                     {200, callback_wrapped(with(OFFER, "totalsegments", 1))},
                     {"Update query response announces 1 segments for 2000000 bytes", UNREADABLE}},
        // A conversion would wrap the first into range and cut the second.
        WithoutOffer{"SizeBeyondAnInt",
                     {200, callback_wrapped(with(OFFER, "appsize", 1e10))},
                     {"Update query response's appsize malformed", UNREADABLE}},
        WithoutOffer{"SizeNotWhole",
                     {200, callback_wrapped(with(OFFER, "appsize", 2000000.5))},
                     {"Update query response's appsize malformed", UNREADABLE}},
        WithoutOffer{"NothingToFetch",
                     {200, callback_wrapped(with(with(OFFER, "appsize", 0), "totalsegments", 0))},
                     {UNREADABLE}},
        WithoutOffer{"ServerError", {500, "x({})"}, {"Failed to check for latest version"}},
        WithoutOffer{"CutShort",
                     {200, callback_wrapped(OFFER), HttpReply::Body::CUT_SHORT},
                     {"Failed to check for latest version"}},
        // The answer is read only up to a size; a server cannot have the utility take in without bound.
        WithoutOffer{
            "Oversized",
            {200, "x(" + QByteArray(200000, ' ') + callback_wrapped(OFFER).mid(2), HttpReply::Body::UNSIZED},
            {"The update query response is larger than 65536 bytes", "Failed to check for latest version"}}),
    [](auto const& info) { return std::string(info.param.name); });

TEST_P(UpdateQueryWithoutOffer, FinishesTheSearchWithoutADownloader)
{
    // An earlier offer must not survive the answer.
    ASSERT_TRUE(search(answer(OFFER)));
    // Starts after the first search, so that the messages of the accepted offer are not among
    // those checked.
    MessageCapture capture;
    ASSERT_TRUE(search(GetParam().reply));
    EXPECT_EQ(locator->latestVersionDownloader(), nullptr);
    for (auto const& message : GetParam().messages)
        EXPECT_TRUE(capture.contains(message)) << message.toStdString() << "\n"
                                               << capture.texts().join('\n').toStdString();
}

// The time-out has to end the search with searchFinished, or search() would return false after
// WAIT_MS.
TEST_F(UpdateQuery, ASilentServerEndsTheSearchAfterTheTimeOut)
{
    makeLocator(server.baseUrl(), {SHORT_TIMEOUT});
    MessageCapture capture;
    ASSERT_TRUE(search({200, {}, HttpReply::Body::NONE}));
    EXPECT_TRUE(capture.contains(QStringLiteral("Failed to check for latest version")));
    EXPECT_EQ(locator->latestVersionDownloader(), nullptr);
}

// The answer is a valid offer that arrives too slowly. The first limit is generous, so the 800 ms
// for the whole request are what ends it, and the part received by then must not become an offer.
TEST_F(UpdateQuery, ADrippingServerEndsTheSearchAtTheDeadline)
{
    makeLocator(server.baseUrl(), {std::chrono::milliseconds(5000), std::chrono::milliseconds(800)});
    MessageCapture capture;
    ASSERT_TRUE(search({200, callback_wrapped(OFFER), HttpReply::Body::DRIPPING}));
    EXPECT_TRUE(capture.contains(QStringLiteral("took longer than 800 ms; stopping")));
    EXPECT_TRUE(capture.contains(QStringLiteral("Failed to check for latest version")));
    EXPECT_EQ(locator->latestVersionDownloader(), nullptr);
}

TEST_F(UpdateQuery, LogsNoPasswordOfTheServiceUrl)
{
    QUrl withPassword = server.baseUrl();
    withPassword.setUserInfo(QStringLiteral("user:secret"));
    makeLocator(withPassword);
    MessageCapture capture;
    ASSERT_TRUE(search({404, "gone"}));
    auto const logged = capture.texts().join('\n');
    EXPECT_TRUE(logged.contains(QStringLiteral("Failed to check for latest version")))
        << logged.toStdString();
    // Proves that the address was logged; without it, finding no password would say little.
    EXPECT_TRUE(logged.contains(QStringLiteral("127.0.0.1"))) << logged.toStdString();
    EXPECT_FALSE(logged.contains(QStringLiteral("secret"))) << logged.toStdString();
}

TEST_F(UpdateQuery, AServerThatIsDownEndsTheSearch)
{
    QUrl closed = server.baseUrl();
    {
        // Lives only long enough to be given an address. Once it is destroyed nothing listens
        // there, and the connection fails without any HTTP reply.
        LocalHttpServer gone;
        closed = gone.baseUrl();
    }
    makeLocator(closed);
    MessageCapture capture;
    // Called without a reply, since no handler is going to be asked. The search must still end
    // with its signal.
    ASSERT_TRUE(search());
    EXPECT_TRUE(capture.contains(QStringLiteral("Failed to check for latest version")));
}

} // namespace
