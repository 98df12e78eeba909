#pragma once

#include <QDir>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTranslator>
#include <QUrl>
#include <QVariant>

#include <array>

// What start-up reads from the settings store, apart from the window: the language, the log rotation, the
// update service and the log of a run that did not end cleanly.
namespace fwup {

inline constexpr auto SETTINGS_ORGANISATION = "Corvane";
inline constexpr auto SETTINGS_APPLICATION = "corvane-update-utility-ombrel";

// The application's settings store.
QSettings open_settings();

// One user-interface language: its code and its name in its own script.
struct Translation {
    char const* code;
    char const* nativeName;
};

extern std::array<Translation, 11> const TRANSLATIONS;

bool is_translated_language(QString const& code);

// Loads the catalogue of a translated language into the installed translator, which retranslates every
// window, and makes the language's number format and writing direction the application's. False when the
// code names no translated language or its catalogue does not load.
bool switch_language(QString const& code, QTranslator& translator);

// The "language" setting when present, else the first system language whose first two characters name
// a translated language, else "en".
QString choose_language(QSettings const& settings, QStringList const& systemLanguages);

// This run's log number from the stored one (missing: 5, not a number or outside the rotation: 0): five
// files taken in turn.
int next_log_file_number(QVariant const& stored);

// A deployment setting: the maker's update service is configured through "update_server".
inline constexpr auto DEFAULT_UPDATE_SERVER = "https://update.corvane.invalid/";

// The "update_server" setting when it names an https service, or an http one on this computer (for
// tests); otherwise, with a warning, the default.
QUrl update_server_url(QSettings const& settings);

// Keeps the log of a run that did not shut down cleanly as "last_crash.log", never replacing an older one.
// The setting that names that log is taken only when it names one of the log files of the data folder.
void preserve_crash_log(QSettings const& settings, QDir const& dataDirectory);

// Chooses this run's log file, removes what an earlier run left under its name, records it in the
// settings and returns its path.
QString rotate_log_file(QSettings& settings, QDir const& dataDirectory);

// Begins a run in the settings, before its log is opened: keeps the log of a run that crashed, chooses this
// run's log file and marks the run as not ended cleanly, written at once, so that a run killed from then on
// leaves its log to the next one as the crash log and the next one takes another log file. Returns this
// run's log file's path.
QString begin_run(QSettings& settings, QDir const& dataDirectory);

} // namespace fwup
