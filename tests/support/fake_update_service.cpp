/*
 * Answers HTTP requests from one firmware image held in memory. The constructor hooks answer()
 * into the local server; each request goes to the override first, if one is set, and is then
 * chosen by its path.
 */
#include "tests/support/fake_update_service.h"

#include <QJsonDocument>
#include <QUrlQuery>

namespace cvu::test {

QByteArray callback_wrapped(QJsonObject const& object)
{
    return "x(" + QJsonDocument(object).toJson(QJsonDocument::Compact) + ")";
}

FakeUpdateService::FakeUpdateService(QString detectorName, QByteArray firmware, QString detectorVersion,
                                     QString podVersion)
    : detectorName_(std::move(detectorName))
    , firmware_(std::move(firmware))
    , detectorVersion_(std::move(detectorVersion))
    , podVersion_(std::move(podVersion))
{
    // The handler keeps this object's address, so the object must stay in place while the server
    // can call it.
    server.setHandler([this](QUrl const& url) { return answer(url); });
}

int FakeUpdateService::totalSegments() const
{
    // Rounds up: 740000 bytes make 1 segment, 740001 make 2, and an empty firmware makes none.
    return static_cast<int>((firmware_.size() + SEGMENT_BYTES - 1) / SEGMENT_BYTES);
}

QJsonObject FakeUpdateService::segmentAnswer(int segment) const
{
    if (segment < 1 || segment > totalSegments())
        return {{"request", QStringLiteral("Segment number requested is not valid %1").arg(segment)}};
    // Segments count from 1. For 1000000 bytes, segment 2 starts at 740000 and mid() cuts it to
    // the 260000 that remain.
    QByteArray const piece = firmware_.mid(qsizetype{segment - 1} * SEGMENT_BYTES, SEGMENT_BYTES);
    return {{"segmentNumber", segment},
            {"detectorName", detectorName_},
            {"segment", QString::fromLatin1(piece.toBase64())}};
}

HttpReply FakeUpdateService::answer(QUrl const& url) const
{
    // An override that returns nothing lets the normal answer through.
    if (override)
        if (auto reply = override(url))
            return *reply;
    QUrlQuery const query(url);
    if (url.path() == QLatin1String("/update"))
        return {200, callback_wrapped({{"update", true},
                                       {"appsize", firmware_.size()},
                                       {"totalsegments", totalSegments()},
                                       {"detver", detectorVersion_},
                                       {"podver", podVersion_}})};
    if (url.path() == QLatin1String("/detcode"))
        return {200, callback_wrapped(segmentAnswer(query.queryItemValue(QStringLiteral("segnum")).toInt()))};
    return {404, {}, HttpReply::Body::SIZED};
}

} // namespace cvu::test
