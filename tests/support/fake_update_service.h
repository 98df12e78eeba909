#pragma once

#include "tests/support/local_http_server.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

namespace cvu::test {

// The body the update service sends: the JSON object wrapped in a call of the callback "x".
QByteArray callback_wrapped(QJsonObject const& object);

// Plays the update service for one firmware: "/update" offers it, "/detcode" serves it in segments of
// 740000 bytes. `override` may answer any request in its place.
class FakeUpdateService {
public:
    static constexpr int SEGMENT_BYTES = 740000;

    FakeUpdateService(QString detectorName, QByteArray firmware,
                      QString detectorVersion = QStringLiteral("2.5.0"),
                      QString podVersion = QStringLiteral("1.7.0"));

    QUrl baseUrl() const { return server.baseUrl(); }
    int totalSegments() const;
    // The segment answer the service gives for segment n.
    QJsonObject segmentAnswer(int segment) const;

    LocalHttpServer server;
    std::function<std::optional<HttpReply>(QUrl const& url)> override;

private:
    HttpReply answer(QUrl const& url) const;

    QString detectorName_;
    QByteArray firmware_;
    QString detectorVersion_;
    QString podVersion_;
};

} // namespace cvu::test
