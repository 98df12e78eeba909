/*
 * Builds and sends requests to the update service, gathers the replies under a size limit and
 * reads typed values from the JSON answers. A collector attached to a reply drains it as data
 * arrives; reply_failed() and take_reply_body() later find that collector among the reply's
 * children. The body then goes through parse_callback_wrapped_object(), whose object an
 * AnswerReader can query key by key. The reader remembers in allRead_ whether any key was absent
 * or malformed.
 */
#include "fwup/core/update_service.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <QVariant>

#include <utility>

namespace fwup {

QUrl update_service_url(QUrl const& serverUrl, QString const& path, QueryItems const& items)
{
    QUrl url = serverUrl;
    // DecodedMode takes the path literally, so a percent sign in it is encoded rather than read as
    // an escape. Path, fragment and query of the server URL are all replaced; scheme, host and
    // port stay.
    url.setPath(path, QUrl::DecodedMode);
    url.setFragment(QString());
    QUrlQuery query;
    query.setQueryItems(items);
    url.setQuery(query);
    return url;
}

void configure_update_service_access(QNetworkAccessManager& network)
{
    // Redirects are followed, except from https to http.
    network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

QNetworkReply* get_from_update_service(QNetworkAccessManager& network, QUrl const& url,
                                       std::chrono::milliseconds timeout)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    return network.get(request);
}

namespace {

// How much of a body the network layer holds before it waits for the collector to read.
constexpr qint64 READ_BUFFER_BYTES = 65536;

// Lives as a child of its reply and is deleted with it, so reply_ stays valid and nobody else has
// to own the collector.
class BodyCollector : public QObject {
public:
    BodyCollector(QNetworkReply* reply, qint64 limit, QString what)
        : QObject(reply)
        , reply_(reply)
        , limit_(limit)
        , what_(std::move(what))
    {
        // The bounded buffer keeps unread data small, so the limit on body_ also bounds the memory
        // an endless reply can take.
        reply->setReadBufferSize(READ_BUFFER_BYTES);
        connect(reply, &QIODevice::readyRead, this, &BodyCollector::collect);
    }

    void collect()
    {
        if (stopped_)
            return;
        body_ += reply_->readAll();
        // A body of exactly the limit is accepted; one byte more stops the collection and drops
        // what was gathered.
        if (body_.size() <= limit_)
            return;
        qWarning().noquote() << what_ << "is larger than" << limit_ << "bytes; stopping";
        stopped_ = true;
        body_.clear();
        // Not from inside the reply's own signal: its finished handlers may delete it.
        QMetaObject::invokeMethod(reply_, &QNetworkReply::abort, Qt::QueuedConnection);
    }

    bool stopped() const { return stopped_; }

    // Reads what is still buffered before handing the body over. That last read can itself cross
    // the limit, in which case the result is empty and stopped() becomes true. A second call
    // returns only data that arrived since the first.
    QByteArray take()
    {
        collect();
        return std::exchange(body_, {});
    }

private:
    QNetworkReply* reply_;
    qint64 limit_;
    QString what_;
    QByteArray body_;
    bool stopped_ = false;
};

} // namespace

void collect_reply_body(QNetworkReply* reply, qint64 limit, QString const& what)
{
    new BodyCollector(reply, limit, what);
}

namespace {
// BodyCollector has no Q_OBJECT macro, so the search uses dynamic_cast instead of Qt's own casts.
// Null means that collect_reply_body() was not called for this reply.
BodyCollector* collector_of(QNetworkReply* reply)
{
    for (QObject* child : reply->children())
        if (auto* collector = dynamic_cast<BodyCollector*>(child))
            return collector;
    return nullptr;
}
} // namespace

QByteArray take_reply_body(QNetworkReply* reply)
{
    auto* collector = collector_of(reply);
    return collector ? collector->take() : reply->readAll();
}

bool reply_failed(QNetworkReply* reply)
{
    // The whole body may arrive before the queued abort of an oversized one runs.
    auto const* collector = collector_of(reply);
    return reply->error() != QNetworkReply::NoError || (collector && collector->stopped());
}

std::optional<QJsonObject> parse_callback_wrapped_object(QByteArray const& body, QString& error)
{
    // Everything before the first brace is skipped and exactly one closing character is dropped:
    // cb({"a":1}) becomes {"a":1}. The object must therefore be followed by a single character.
    // Without any brace the whole text goes to the parser.
    qsizetype const start = body.indexOf('{');
    QString text = QString::fromUtf8(start < 0 ? body : body.mid(start));
    text.chop(1);
    QJsonParseError parseError;
    QJsonDocument const document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = parseError.errorString();
        return std::nullopt;
    }
    // Valid JSON that is not an object gives an empty object here, not nullopt.
    return document.object();
}

AnswerReader::AnswerReader(QJsonObject answer, QString subject)
    : answer_(std::move(answer))
    , subject_(std::move(subject))
{
}

std::optional<QJsonValue> AnswerReader::find(QString const& key)
{
    auto const found = answer_.constFind(key);
    if (found != answer_.constEnd())
        return found.value();
    qDebug().noquote() << subject_ << "does not contain" << key;
    // Never set back to true in these lookups, so one check after reading several keys covers them
    // all.
    allRead_ = false;
    return std::nullopt;
}

template <typename T> std::optional<T> AnswerReader::accept(QString const& key, std::optional<T> value)
{
    if (!value) {
        qDebug().noquote() << subject_ + QStringLiteral("'s") << key << "malformed";
        allRead_ = false;
    }
    return value;
}

template <typename T> std::optional<T> AnswerReader::converted(QString const& key)
{
    auto const value = find(key);
    if (!value)
        return std::nullopt;
    QVariant variant = value->toVariant();
    // convert() changes the variant in place and reports whether it succeeded; the value is used
    // only on success.
    bool const converts = variant.convert(QMetaType::fromType<T>());
    return accept(key, converts ? std::optional<T>(variant.value<T>()) : std::nullopt);
}

std::optional<bool> AnswerReader::toBool(QString const& key)
{
    return converted<bool>(key);
}

std::optional<int> AnswerReader::toInt(QString const& key)
{
    auto const value = find(key);
    if (!value)
        return std::nullopt;
    // Text holding a whole number passes too: "12" reads as 12, while "abc" leaves ok false and
    // counts as malformed.
    bool ok = false;
    int const number = value->toVariant().toInt(&ok);
    return accept(key, ok ? std::optional<int>(number) : std::nullopt);
}

std::optional<QString> AnswerReader::toText(QString const& key)
{
    return converted<QString>(key);
}

// Stricter than toText(): the number 5 is malformed here, whereas toText() returns it as "5".
std::optional<QString> AnswerReader::string(QString const& key)
{
    auto const value = find(key);
    if (!value)
        return std::nullopt;
    return accept(key, value->isString() ? std::optional<QString>(value->toString()) : std::nullopt);
}

} // namespace fwup
