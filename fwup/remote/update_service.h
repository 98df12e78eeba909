#pragma once

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace fwup {

// How long a request to the update service may go without any progress before it fails.
inline constexpr std::chrono::milliseconds UPDATE_SERVICE_TIMEOUT{30000};
// How long one request may take in all, however steadily its bytes trickle in.
inline constexpr std::chrono::milliseconds UPDATE_SERVICE_DEADLINE{300000};

struct RequestTimeouts {
    std::chrono::milliseconds inactivity = UPDATE_SERVICE_TIMEOUT;
    std::chrono::milliseconds deadline = UPDATE_SERVICE_DEADLINE;
};

using QueryItems = QList<QPair<QString, QString>>;

// The service's base URL keeps only its scheme, authority and user information; path and query are ours.
QUrl update_service_url(QUrl const& serverUrl, QString const& path, QueryItems const& items);

// Redirects are followed except from https to http.
void configure_update_service_access(QNetworkAccessManager& network);

// A GET that gives up after a time without progress or past its deadline, so a silent or dripping
// server ends in a failed reply.
QNetworkReply* get_from_update_service(QNetworkAccessManager& network, QUrl const& url,
                                       RequestTimeouts const& timeouts);

// The text with the user information (a password among it) taken out of every URL in it: what may be
// logged of a URL or of an error text that quotes one.
QString without_user_info(QString text);
// The reply's error text, fit for the log.
QString reply_error_text(QNetworkReply* reply);

// Reads the reply's body as it arrives, and stops the reply (from the event loop, shown as its error)
// once the body passes `limit` bytes: a server cannot have the utility take in without bound. The
// warning names `what` was being fetched.
void collect_reply_body(QNetworkReply* reply, qint64 limit, QString const& what);
// The body read so far by collect_reply_body, and whatever is still unread; for a finished reply.
QByteArray take_reply_body(QNetworkReply* reply);
// Whether a finished reply failed: a network error, or a body that passed its limit.
bool reply_failed(QNetworkReply* reply);

// The service wraps its JSON object in a call of the query's callback, x({...}): everything from the
// first "{" but the last character is the object. Empty, with the parser's text in `error`, when it
// does not parse.
std::optional<QJsonObject> parse_callback_wrapped_object(QByteArray const& body, QString& error);

// Reads the keys of one answer. Every read is attempted and each missing or malformed key is logged at
// debug level under the answer's `subject`; allRead() tells whether all of them succeeded.
class AnswerReader {
public:
    AnswerReader(QJsonObject answer, QString subject);

    // Any value that converts to the type; a JSON number only when it is whole and fits.
    std::optional<bool> toBool(QString const& key);
    std::optional<int> toInt(QString const& key);
    std::optional<QString> toText(QString const& key);
    // A JSON string only.
    std::optional<QString> string(QString const& key);

    bool allRead() const { return allRead_; }

private:
    std::optional<QJsonValue> find(QString const& key);
    template <typename T> std::optional<T> accept(QString const& key, std::optional<T> value);
    template <typename T> std::optional<T> converted(QString const& key);

    QJsonObject answer_;
    QString subject_;
    bool allRead_ = true;
};

} // namespace fwup
