/*
 * Asks the update service which firmware it has for one detector model and turns a usable answer
 * into a downloader. startSearchForLatestVersion() sends the query, onRequestFinished() takes the
 * reply from the network manager's finished signal, and latestVersionDownloader() builds from what
 * was stored. That stored answer is the state the last two share, so a caller waits for
 * searchFinished before asking for the downloader. A failed request, an unreadable answer and an
 * answer without an update end in the same signal and a null downloader.
 */
#include "fwup/remote/hub2_update_server_firmware_locator.h"

#include "fwup/remote/hub2_update_server_downloader.h"

#include <QDebug>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace fwup {

namespace {

// The defaults mean "nothing on offer", so a default-constructed answer makes
// latestVersionDownloader() return null.
struct UpdateAnswer {
    bool updateAvailable = false;
    int appSize = 0;
    int totalSegments = 0;
    Version detectorVersion;
    Version podVersion;
};

// All five keys must be present and readable, even when no update is offered. For an offer, size
// and segment count must also agree: at 740000 bytes a segment, 1500000 bytes need 3 segments, so
// an answer that says 2 is refused.
std::optional<UpdateAnswer> read_update_answer(QByteArray const& body)
{
    QString error;
    auto const object = parse_callback_wrapped_object(body, error);
    if (!object) {
        qDebug().noquote() << "Error parsing update query response JSON:" << error;
        return std::nullopt;
    }
    AnswerReader reader(*object, QStringLiteral("Update query response"));
    auto const update = reader.toBool(QStringLiteral("update"));
    auto const appSize = reader.toInt(QStringLiteral("appsize"));
    auto const totalSegments = reader.toInt(QStringLiteral("totalsegments"));
    auto const detectorVersion = reader.string(QStringLiteral("detver"));
    auto const podVersion = reader.string(QStringLiteral("podver"));
    // Must come before the dereferences below: each of the five optionals holds a value only once
    // allRead() is true.
    if (!reader.allRead())
        return std::nullopt;
    // Skipped when there is no update, so such an answer may carry zeros for both numbers and
    // still be accepted.
    if (*update && !is_plausible_download(*appSize, *totalSegments)) {
        qDebug().noquote() << "Update query response announces" << *totalSegments << "segments for"
                           << *appSize << "bytes";
        return std::nullopt;
    }
    return UpdateAnswer{*update, *appSize, *totalSegments, version_from_string(*detectorVersion),
                        version_from_string(*podVersion)};
}

} // namespace

class Hub2UpdateServerFirmwareLocator::Private {
public:
    Private(DetectorType detectorType, QString detectorName, QUrl serverUrl, RequestTimeouts timeouts)
        : detectorType(detectorType)
        , detectorName(std::move(detectorName))
        , serverUrl(std::move(serverUrl))
        , requestTimeouts(timeouts)
    {
        configure_update_service_access(network);
    }

    DetectorType const detectorType;
    QString const detectorName;
    QUrl const serverUrl;
    RequestTimeouts const requestTimeouts;
    QNetworkAccessManager network;
    // Replaced each time a request finishes, and read by latestVersionDownloader().
    UpdateAnswer answer;
};

Hub2UpdateServerFirmwareLocator::Hub2UpdateServerFirmwareLocator(DetectorType detectorType,
                                                                 QString const& detectorName,
                                                                 QUrl const& serverUrl,
                                                                 RequestTimeouts const& requestTimeouts)
    : d_(std::make_unique<Private>(detectorType, detectorName, serverUrl, requestTimeouts))
{
    // Connected once on the manager, whose signal covers each request sent through it, so a search
    // needs no connection of its own.
    connect(&d_->network, &QNetworkAccessManager::finished, this,
            &Hub2UpdateServerFirmwareLocator::onRequestFinished);
}

Hub2UpdateServerFirmwareLocator::~Hub2UpdateServerFirmwareLocator() = default;

bool Hub2UpdateServerFirmwareLocator::startSearchForLatestVersion(ISystemIdentity const& identity)
{
    // False means that no request was sent, so no searchFinished follows from this call.
    if (identity.detectorType() != d_->detectorType)
        return false;
    // Zero versions: the service then always answers with its latest firmware.
    QString const none = to_string(Version{});
    QUrl const url = update_service_url(d_->serverUrl, QStringLiteral("/update"),
                                        {{QStringLiteral("callback"), QStringLiteral("x")},
                                         {QStringLiteral("action"), QStringLiteral("getdetver")},
                                         {QStringLiteral("detectorname"), d_->detectorName},
                                         {QStringLiteral("detsoftver"), none},
                                         {QStringLiteral("podsoftver"), none}});
    QNetworkReply* const reply = get_from_update_service(d_->network, url, d_->requestTimeouts);
    // Attached before control returns to the event loop, so the limit counts from the first byte
    // of the body.
    collect_reply_body(reply, ANSWER_LIMIT_BYTES, QStringLiteral("The update query response"));
    return true;
}

void Hub2UpdateServerFirmwareLocator::onRequestFinished(QNetworkReply* reply)
{
    // Deferred because the reply is still read below and its finished signal is still being
    // delivered.
    reply->deleteLater();
    // Cleared first, so that a failed search does not leave the offer of an earlier one behind.
    d_->answer = {};
    // Asked before the body is taken: a reply stopped for its size gives an empty body, which
    // would otherwise be reported as a parsing failure.
    if (reply_failed(reply)) {
        qWarning().noquote() << "Failed to check for latest version" << reply_error_text(reply);
        emit searchFinished();
        return;
    }
    auto const answer = read_update_answer(take_reply_body(reply));
    if (!answer) {
        qWarning() << "Failed to parse server response for latest version";
        emit searchFinished();
        return;
    }
    d_->answer = *answer;
    if (!answer->updateAvailable) {
        qDebug().noquote() << "Server indicates no update available for" << d_->detectorName;
    } else {
        // The size is given in decimal megabytes with as few digits as identify the number:
        // 1500000 bytes appear as 1.5 MB.
        qInfo().noquote()
            << QStringLiteral("There is an update available for %1: det %2, pod %3. It is %4 bytes (%5 MB)")
                   .arg(d_->detectorName, to_string(answer->detectorVersion), to_string(answer->podVersion))
                   .arg(answer->appSize)
                   .arg(QString::number(answer->appSize / 1000000.0, 'g', QLocale::FloatingPointShortest));
    }
    // Emitted after the answer is stored, so a handler may call latestVersionDownloader()
    // directly.
    emit searchFinished();
}

std::unique_ptr<FirmwareDownloader> Hub2UpdateServerFirmwareLocator::latestVersionDownloader()
{
    auto const& answer = d_->answer;
    // Also true before the first search has finished.
    if (!answer.updateAvailable)
        return nullptr;
    // The parent is null because the returned unique_ptr owns the downloader. The request timeouts
    // of the search are handed on, while the deadline for the whole download keeps its default.
    return std::make_unique<Hub2UpdateServerDownloader>(answer.detectorVersion, answer.podVersion,
                                                        d_->serverUrl, d_->detectorName, answer.totalSegments,
                                                        answer.appSize, nullptr, d_->requestTimeouts);
}

} // namespace fwup
