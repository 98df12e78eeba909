/*
 * Builds request URLs, sends GETs under two time limits, gathers reply bodies under a size limit
 * and reads the wrapped JSON they carry. A caller sends a request, attaches a collector to the
 * reply and, once it has finished, asks reply_failed() before take_reply_body(). The deadline
 * timer and the collector are children of the reply, so they are deleted with it. The body then
 * passes through parse_callback_wrapped_object() to an AnswerReader, which converts single keys
 * and remembers whether one failed.
 */
#include "fwup/remote/update_service.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace fwup {

QUrl update_service_url(QUrl const& serverUrl, QString const& path, QueryItems const& items)
{
    QUrl url = serverUrl;
    // DecodedMode takes the path literally: a percent sign in it is a plain character, not the
    // start of an escape.
    url.setPath(path, QUrl::DecodedMode);
    url.setFragment(QString());
    QUrlQuery query;
    query.setQueryItems(items);
    url.setQuery(query);
    return url;
}

void configure_update_service_access(QNetworkAccessManager& network)
{
    network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

QNetworkReply* get_from_update_service(QNetworkAccessManager& network, QUrl const& url,
                                       RequestTimeouts const& timeouts)
{
    QNetworkRequest request(url);
    // This timeout starts afresh whenever data moves, so a slow trickle could keep the request
    // alive. The timer below runs from the start and is not extended by progress.
    request.setTransferTimeout(static_cast<int>(timeouts.inactivity.count()));
    QNetworkReply* const reply = network.get(request);
    if (!reply)
        return nullptr;
    auto* const deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [reply, timeouts] {
        qWarning().noquote() << "The request for" << reply->url().toString(QUrl::RemoveUserInfo)
                             << "took longer than" << timeouts.deadline.count() << "ms; stopping";
        // From the event loop: the reply's finished handlers may end with its owner destroyed.
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    });
    // A finished reply can exist for a while before it is deleted. Stopping the timer keeps a late
    // timeout from logging and aborting it.
    QObject::connect(reply, &QNetworkReply::finished, deadline, &QTimer::stop);
    deadline->start(timeouts.deadline);
    return reply;
}

QString without_user_info(QString text)
{
    // Turns "//u:p@host/a" into "//host/a". The match cannot run past a slash, question mark, hash
    // or white space, so the @ in "//host/a?b=c@d" stays.
    static QRegularExpression const userInfo(QStringLiteral("(//)[^/?#@\\s]*@"));
    return text.replace(userInfo, QStringLiteral("\\1"));
}

QString reply_error_text(QNetworkReply* reply)
{
    return without_user_info(reply->errorString());
}

namespace {

// How much of a body the network layer holds before it waits for the collector to read.
constexpr qint64 READ_BUFFER_BYTES = 65536;

// Moves the body out of the reply as it arrives. Once the limit is passed it drops what it has and
// reads no more, and stopped() keeps that fact for reply_failed().
class BodyCollector : public QObject {
public:
    BodyCollector(QNetworkReply* reply, qint64 limit, QString what)
        : QObject(reply)
        , reply_(reply)
        , limit_(limit)
        , what_(std::move(what))
    {
        // Keeps the network layer from holding a large body by itself, where limit_ would not
        // count it.
        reply->setReadBufferSize(READ_BUFFER_BYTES);
        connect(reply, &QIODevice::readyRead, this, &BodyCollector::collect);
    }

    void collect()
    {
        // More data may be announced between the stop and the queued abort; it is left unread.
        if (stopped_)
            return;
        body_ += reply_->readAll();
        // A body of exactly limit_ bytes is accepted: with a limit of 65536, the byte after it is
        // the first to stop the reply.
        if (body_.size() <= limit_)
            return;
        qWarning().noquote() << what_ << "is larger than" << limit_ << "bytes; stopping";
        stopped_ = true;
        body_.clear();
        // Not from inside the reply's own signal: its finished handlers may delete it.
        QMetaObject::invokeMethod(reply_, &QNetworkReply::abort, Qt::QueuedConnection);
    }

    bool stopped() const { return stopped_; }

    QByteArray take()
    {
        // Picks up what is still unread in the finished reply. These bytes count against the limit
        // too, and passing it here gives an empty result.
        collect();
        // Leaves body_ empty, so the bytes are handed out once.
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
    // No pointer is kept: the reply owns the collector as its parent, and collector_of() finds it
    // among the children.
    new BodyCollector(reply, limit, what);
}

namespace {
BodyCollector* collector_of(QNetworkReply* reply)
{
    // The collector has no Q_OBJECT macro, so it is recognised by dynamic_cast rather than through
    // Qt's meta-object.
    for (QObject* child : reply->children())
        if (auto* collector = dynamic_cast<BodyCollector*>(child))
            return collector;
    return nullptr;
}
} // namespace

QByteArray take_reply_body(QNetworkReply* reply)
{
    auto* collector = collector_of(reply);
    // A reply without a collector is read directly, with no size limit.
    return collector ? collector->take() : reply->readAll();
}

bool reply_failed(QNetworkReply* reply)
{
    // The whole body may arrive before the queued abort of an oversized one runs.
    auto const* collector = collector_of(reply);
    return reply->error() != QNetworkReply::NoError || (collector && collector->stopped());
}

namespace {

// The bytes without their last UTF-8 character. A text that is not UTF-8 goes through the decoder, which
// puts a replacement character in place of each bad sequence.
QByteArray without_last_character(QByteArrayView bytes)
{
    if (!bytes.isValidUtf8()) {
        QString text = QString::fromUtf8(bytes);
        text.chop(1);
        return text.toUtf8();
    }
    // Continuation bytes are 10xxxxxx; the character begins at the byte before them.
    qsizetype end = bytes.size();
    while (end > 0 && (static_cast<unsigned char>(bytes[end - 1]) & 0xC0) == 0x80)
        --end;
    // For a last character of two bytes, C3 A9, the loop steps over A9 and this drops C3 as well.
    // With empty input end is 0, and max() keeps the length from becoming -1.
    return bytes.first(std::max<qsizetype>(end - 1, 0)).toByteArray();
}

} // namespace

std::optional<QJsonObject> parse_callback_wrapped_object(QByteArray const& body, QString& error)
{
    // In x({"update":true}) the brace is at index 2; slicing there and dropping the last character
    // leaves {"update":true}. Just one character may follow the object, since a closing bracket
    // left behind fails to parse. Without a brace the whole body is tried, so that the parser
    // supplies the error text.
    qsizetype const start = body.indexOf('{');
    QJsonParseError parseError;
    QJsonDocument const document = QJsonDocument::fromJson(
        without_last_character(start < 0 ? QByteArrayView(body) : QByteArrayView(body).sliced(start)),
        &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = parseError.errorString();
        return std::nullopt;
    }
    // A document that parses as an array gives an empty object here, so the mismatch shows up
    // later as missing keys.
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
    // Nothing sets this back to true, so a reader serves one answer.
    allRead_ = false;
    return std::nullopt;
}

// Passes the value through and records a failed conversion. A missing key has already been logged
// by find() and does not get here, so each failure is reported once.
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
    // convert() changes the variant in place, and value() then reads the result. Qt's rules are
    // wide: for bool, the texts "false", "0" and "" give false and other text gives true.
    QVariant variant = value->toVariant();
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
    if (value->isDouble()) {
        // A conversion would wrap 1e10 into range and cut 2.5 to 2.
        double const number = value->toDouble();
        // The range is checked before the cast because converting a double that does not fit an
        // int is undefined behaviour.
        bool const whole = std::trunc(number) == number && number >= std::numeric_limits<int>::min() &&
                           number <= std::numeric_limits<int>::max();
        return accept(key, whole ? std::optional<int>(static_cast<int>(number)) : std::nullopt);
    }
    // For values that are not JSON numbers: the text "740000" gives 740000, while "12a" leaves ok
    // false and counts as malformed.
    bool ok = false;
    int const number = value->toVariant().toInt(&ok);
    return accept(key, ok ? std::optional<int>(number) : std::nullopt);
}

std::optional<QString> AnswerReader::toText(QString const& key)
{
    return converted<QString>(key);
}

std::optional<QString> AnswerReader::string(QString const& key)
{
    auto const value = find(key);
    if (!value)
        return std::nullopt;
    // No conversion here: the JSON number 2.1 is malformed, where toText() would turn it into
    // text.
    return accept(key, value->isString() ? std::optional<QString>(value->toString()) : std::nullopt);
}

} // namespace fwup
