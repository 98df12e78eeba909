#include "fwup/app/start_settings.h"

#include "fwup/remote/update_service.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHostAddress>
#include <QLocale>

namespace fwup {

namespace {

constexpr int LOG_FILE_COUNT = 5;

// The log files of the rotation, named by their numbers.
QString log_file_name(int number)
{
    return QStringLiteral("log_%1").arg(number);
}

// One of the rotation's log files of the data folder, itself and not a link to another file.
bool is_own_log_file(QString const& path, QDir const& dataDirectory)
{
    QFileInfo const file(path);
    if (!file.isAbsolute())
        return false;
    for (int number = 0; number < LOG_FILE_COUNT; ++number)
        if (file.fileName() == log_file_name(number))
            return file.canonicalFilePath() == QDir(dataDirectory.canonicalPath()).filePath(file.fileName());
    return false;
}

} // namespace

std::array<Translation, 11> const TRANSLATIONS = {{
    {"en", "English"},
    {"ar", "عربي"},
    {"de", "Deutsch"},
    {"es", "Español"},
    {"fr", "Français"},
    {"ja", "日本語"},
    {"ko", "한국어"},
    {"mn", "Монгол хэл"},
    {"pt", "Português"},
    {"ru", "Русский"},
    {"zh", "中文"},
}};

QSettings open_settings()
{
    return QSettings(QString::fromLatin1(SETTINGS_ORGANISATION), QString::fromLatin1(SETTINGS_APPLICATION));
}

bool is_translated_language(QString const& code)
{
    for (auto const& translation : TRANSLATIONS)
        if (code == QLatin1String(translation.code))
            return true;
    return false;
}

bool switch_language(QString const& code, QTranslator& translator)
{
    if (!is_translated_language(code))
        return false;
    if (!translator.load(QStringLiteral("corvane-update-utility_") + code,
                         QStringLiteral(":/translations"))) {
        qWarning() << "Failed to load translations for" << code << "- Were translations generated?";
        return false;
    }
    QLocale const locale(code);
    QLocale::setDefault(locale);
    QGuiApplication::setLayoutDirection(locale.textDirection());
    return true;
}

QString choose_language(QSettings const& settings, QStringList const& systemLanguages)
{
    if (settings.contains(QStringLiteral("language")))
        return settings.value(QStringLiteral("language")).toString();
    for (auto const& language : systemLanguages) {
        auto const code = language.left(2);
        if (is_translated_language(code))
            return code;
    }
    return QStringLiteral("en");
}

int next_log_file_number(QVariant const& stored)
{
    int const previous = stored.isValid() ? stored.toInt() : LOG_FILE_COUNT;
    // A number outside the rotation would name a file that no later run takes again.
    return previous >= 0 && previous < LOG_FILE_COUNT - 1 ? previous + 1 : 0;
}

QUrl update_server_url(QSettings const& settings)
{
    QUrl const fallback(QString::fromLatin1(DEFAULT_UPDATE_SERVER));
    QVariant const setting = settings.value(QStringLiteral("update_server"));
    if (!setting.isValid())
        return fallback;
    QUrl const url(setting.toString(), QUrl::TolerantMode);
    bool const loopback = url.host() == QLatin1String("localhost") || QHostAddress(url.host()).isLoopback();
    bool const https = url.scheme() == QLatin1String("https");
    bool const localHttp = url.scheme() == QLatin1String("http") && loopback;
    if (url.isValid() && !url.host().isEmpty() && (https || localHttp))
        return url;
    qWarning().noquote() << "Ignoring the update_server setting" << without_user_info(setting.toString())
                         << "- only https, or http to this computer, is accepted; using"
                         << fallback.toString();
    return fallback;
}

void preserve_crash_log(QSettings const& settings, QDir const& dataDirectory)
{
    if (settings.value(QStringLiteral("clean_shutdown"), true).toBool())
        return;
    // The setting could name any file the user may read; only a log of this program is its crash log.
    QString const lastLog = settings.value(QStringLiteral("last_log_file_path")).toString();
    if (!is_own_log_file(lastLog, dataDirectory)) {
        qWarning().noquote() << "Not keeping" << lastLog << "as the crash log: it is no log file of"
                             << dataDirectory.absolutePath();
        return;
    }
    // QFile::copy refuses to replace an existing file, so an older crash log stays.
    QFile::copy(lastLog, dataDirectory.filePath(QStringLiteral("last_crash.log")));
}

QString rotate_log_file(QSettings& settings, QDir const& dataDirectory)
{
    int const number = next_log_file_number(settings.value(QStringLiteral("log_file_number")));
    settings.setValue(QStringLiteral("log_file_number"), number);
    auto const path = dataDirectory.absolutePath() + QLatin1Char('/') + log_file_name(number);
    // The log of five runs ago goes now: should this run end before it opens its own, the next run
    // must not keep that old log as this run's crash log.
    QFile::remove(path);
    settings.setValue(QStringLiteral("last_log_file_path"), path);
    return path;
}

QString begin_run(QSettings& settings, QDir const& dataDirectory)
{
    preserve_crash_log(settings, dataDirectory);
    QString const logPath = rotate_log_file(settings, dataDirectory);
    settings.setValue(QStringLiteral("clean_shutdown"), false);
    settings.setValue(QStringLiteral("NSAppSleepDisabled"), true);
    settings.sync();
    return logPath;
}

} // namespace fwup
