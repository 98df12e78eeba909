/*
 * Keeps what is known of detectors as one JSON array on disk. The update functions describe a
 * change as two functions, one that picks an entry and one that makes its new form, and pass them
 * to put_entry, which loads the array, replaces or appends one entry and saves the whole. While a
 * RecordFileHold lives, put_entry queues that round in the innermost hold instead, and the file is
 * read only when the round is run. A damaged file is salvaged entry by entry on loading.
 */
#include "fwup/identification/detector_record_file.h"

#include "fwup/core/damaged_file.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QSaveFile>

#include <algorithm>
#include <functional>
#include <utility>

namespace fwup {

namespace {

QLatin1String const DETECTOR_TYPE("detectorType");
QLatin1String const SERIAL_NUMBER("serialNumber");
QLatin1String const USER_VERIFICATION_CODE("userVerificationCode");
QLatin1String const MODULES("modules");

// An absent value becomes an explicit null, so the member is still written. The default conversion
// passes the value through, which suits types QJsonValue accepts directly, such as QString.
template <typename T, typename Convert = std::identity>
QJsonValue optional_value(std::optional<T> const& value, Convert convert = {})
{
    return value ? QJsonValue(convert(*value)) : QJsonValue(QJsonValue::Null);
}

// A component entry has no modules array and so never matches here. When the serial number is
// absent or differs, the verification code is still tried.
bool first_module_matches(QJsonObject const& system, DeviceIdentity const& lead)
{
    auto const modules = system.value(MODULES);
    if (!modules.isArray() || modules.toArray().isEmpty())
        return false;
    auto const head = modules.toArray().first().toObject();
    if (lead.serialNumber && head.value(SERIAL_NUMBER).toString() == *lead.serialNumber)
        return true;
    // The code is recorded as text, so 1234 matches "1234"; toString() of a JSON number would be
    // empty.
    return lead.userVerificationCode &&
           head.value(USER_VERIFICATION_CODE).toString() == QString::number(*lead.userVerificationCode);
}

// The objects of a damaged array that still parse on their own, in file order: each element object is
// found by its balanced braces, outside strings.
QJsonArray readable_entries(QByteArray const& text)
{
    QJsonArray entries;
    if (!text.trimmed().startsWith('['))
        return entries;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    // -1 means that no element object is open.
    qsizetype objectStart = -1;
    for (qsizetype i = text.indexOf('['); i < text.size(); ++i) {
        char const c = text[i];
        // Braces inside a string do not count, and a backslash shields the next character, so an
        // escaped quote does not end the string.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Depth 1 is directly inside the outer array. Objects further in, such as those of a
            // modules array, belong to their element and must not move its start.
            if (c == '{' && depth == 1)
                objectStart = i;
            ++depth;
        } else if (c == ']' || c == '}') {
            // The depth drops for every closing bracket, whatever the rest of the condition says.
            // In [{"a":{}},{"b" it goes 1, 2, 3, 2, 1, where the first element is complete; the
            // second never closes and is left out.
            if (--depth == 1 && c == '}' && objectStart >= 0) {
                auto const element = QJsonDocument::fromJson(text.mid(objectStart, i + 1 - objectStart));
                // A balanced but malformed element is skipped, and the ones after it are still
                // tried.
                if (element.isObject())
                    entries.append(element.object());
                objectStart = -1;
            }
            // The outer array has closed, so whatever follows it is ignored.
            if (depth <= 0)
                break;
        }
    }
    return entries;
}

// Returns a reference so that a hold can install itself and later put the previous one back.
RecordFileHold*& current_hold()
{
    static RecordFileHold* hold = nullptr;
    return hold;
}

// Every writer's round: reads the file, puts what `entry` makes of the first object `matches` picks in
// its place, or appends what it makes of an empty object, and writes the file; or, under a hold, keeps
// the round for later. Both functions hold what they need by value.
void put_entry(QString const& path, std::function<bool(QJsonObject const&)> const& matches,
               std::function<QJsonObject(QJsonObject)> const& entry)
{
    // The round is copied because it may run after the caller's arguments are gone. Run while a
    // hold is still in place, it is queued again rather than written, so the owner must end its
    // hold before running what it took.
    if (auto* const hold = current_hold()) {
        hold->keep([path, matches, entry] { put_entry(path, matches, entry); });
        return;
    }
    // Loading happens when the round runs, so each of several held rounds sees the result of the
    // one before.
    QJsonArray entries = loadJsonArrayOfSystems(path);
    // An array element that is not an object is seen as an empty object, which the matchers used
    // here reject.
    auto const match = std::find_if(entries.begin(), entries.end(), [&matches](QJsonValue const& value) {
        return matches(value.toObject());
    });
    if (match == entries.end())
        entries.append(entry({}));
    else
        *match = entry(match->toObject());
    saveJsonArrayOfSystems(path, entries);
}

// A system entry replaces the one whose first module `lead` matches, whole.
void put_system_entry(QString const& path, DeviceIdentity const& lead, QJsonObject const& system)
{
    put_entry(
        path, [lead](QJsonObject const& recorded) { return first_module_matches(recorded, lead); },
        [system](QJsonObject const&) { return system; });
}

} // namespace

// The new hold becomes the innermost and remembers the one it covers. The destructor restores that
// one unconditionally, so holds must end in the reverse order of their creation.
RecordFileHold::RecordFileHold()
    : outer_(std::exchange(current_hold(), this))
{
}

RecordFileHold::~RecordFileHold()
{
    current_hold() = outer_;
}

QJsonArray loadJsonArrayOfSystems(QString const& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray const text = file.readAll();
    QJsonParseError error{};
    QJsonDocument const document = QJsonDocument::fromJson(text, &error);
    if (error.error == QJsonParseError::NoError && document.isArray())
        return document.array();
    // An empty file has nothing worth keeping, so it is not set aside as damaged.
    if (text.trimmed().isEmpty())
        return {};
    // Its next write would otherwise replace every detector it remembers.
    keep_damaged_file(path, QStringLiteral("detector record file"));
    return readable_entries(text);
}

void saveJsonArrayOfSystems(QString const& path, QJsonArray const& systems)
{
    QSaveFile file(path);
    QByteArray const text = QJsonDocument(systems).toJson(QJsonDocument::Indented);
    // The checks run from left to right, so commit() is reached only after every byte was
    // accepted. Without a commit, QSaveFile discards its temporary file and leaves the old one in
    // place.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        qWarning() << "Failed to write the detector record file" << path << ":" << file.errorString();
}

void update_detector_serial_number_and_name(QString const& path, QString const& serialNumber,
                                            QString const& userVerificationCode, QString const& recordName)
{
    put_entry(
        path,
        [serialNumber](QJsonObject const& entry) {
            // Without the isString() test, an entry whose serial number is null or missing, as in
            // a system entry, would match an empty serial number.
            auto const recorded = entry.value(SERIAL_NUMBER);
            return recorded.isString() && recorded.toString() == serialNumber;
        },
        [serialNumber, userVerificationCode, recordName](QJsonObject entry) {
            entry.insert(DETECTOR_TYPE, recordName);
            entry.insert(SERIAL_NUMBER, serialNumber);
            entry.insert(USER_VERIFICATION_CODE, userVerificationCode);
            return entry;
        });
}

void update_system_identity_json(QString const& path, QString const& recordName,
                                 QList<DeviceIdentity> const& modules)
{
    // first() below needs at least one module.
    if (modules.isEmpty())
        return;
    QJsonArray moduleObjects;
    for (auto const& module : modules)
        moduleObjects.append(to_json(module));
    put_system_entry(path, modules.first(), {{DETECTOR_TYPE, recordName}, {MODULES, moduleObjects}});
}

QJsonObject to_json(DeviceIdentity const& identity)
{
    // The verification code is written as text because first_module_matches compares it as text.
    return {
        {QLatin1String("moduleName"), optional_value(identity.moduleName)},
        {USER_VERIFICATION_CODE, optional_value(identity.userVerificationCode,
                                                [](std::uint32_t code) { return QString::number(code); })},
        {QLatin1String("hardwareVersion"),
         optional_value(identity.hardwareVersion, [](std::uint8_t value) { return int(value); })},
        {QLatin1String("softwareVersion"),
         optional_value(identity.softwareVersion, [](Version const& version) { return to_string(version); })},
        {SERIAL_NUMBER, optional_value(identity.serialNumber)},
    };
}

namespace {

// A missing module is written with hardware version 0 and software version 0.0.0, never null.
QJsonObject dual_module_object(LegacySystemIdentity const& identity,
                               std::optional<RxaComponentIdentity> const& describedBy,
                               QString const& moduleName)
{
    // A missing module and a module without a software version both end up with the default
    // version.
    Version const softwareVersion =
        describedBy ? describedBy->softwareVersion.value_or(Version{}) : Version{};
    // Only the versions come from describedBy. The serial number and code are those of the
    // system's naming module, which can be the other one: for a system with both modules, a pod's
    // object carries the detector's serial number.
    return {
        {QLatin1String("moduleName"), moduleName},
        {QLatin1String("hardwareVersion"), describedBy ? int(describedBy->hardwareRevision) : 0},
        {QLatin1String("softwareVersion"), to_string(softwareVersion)},
        {SERIAL_NUMBER, identity.serialNumber()},
        {USER_VERIFICATION_CODE, QString::number(identity.userVerificationCode())},
        {QLatin1String("isSpeculative"), identity.isSpeculative()},
    };
}

} // namespace

void update_dual_module_system_identity(QString const& path, LegacySystemIdentity const& first,
                                        QString const& firstModuleName, LegacySystemIdentity const& second,
                                        QString const& secondModuleName)
{
    // Only the serial number is set, so an entry with the same verification code but another
    // serial number is not replaced.
    DeviceIdentity lead;
    lead.serialNumber = first.serialNumber();
    put_system_entry(
        path, lead,
        {{DETECTOR_TYPE, QStringLiteral("HZR 6000")},
         {MODULES, QJsonArray{dual_module_object(first, first.detectorIdentity(), firstModuleName),
                              dual_module_object(second, second.podIdentity(), secondModuleName)}}});
}

} // namespace fwup
