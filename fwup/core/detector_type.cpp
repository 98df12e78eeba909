/*
 * Translates between detector types, their texts and the names kept in record files, using
 * constant tables. Type to name goes by position in one table, behind a range check; name to type
 * is a separate linear search that knows fewer names. Some inferred models have names of their
 * own, recognisable by a marker word, and a lookup by serial number reads the stored name from a
 * JSON file.
 */
#include "fwup/core/detector_type.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>

namespace fwup {

namespace {

struct DetectorTypeNames {
    char const* enumerator;
    char const* display;
    char const* detector;
};

// The position is the enum value: PAV is 12 and finds the thirteenth row. A new type needs its row
// at the matching place, or the rows after it answer for the wrong types.
constexpr std::array<DetectorTypeNames, 26> NAMES = {{
    {"NONE", "None", ""},
    {"ARDEN3030", "ARDEN 3030", "arden3030"},
    {"ARDEN3030B", "ARDEN 3030 B", "arden3030b"},
    {"VORNIK_MODEL_1", "TARVEN 340", "tarven340"},
    {"VORNIK_MODEL_2", "TARVEN 440", "tarven440"},
    {"VORNIK_MODEL_3", "TARVEN 540", "tarven540"},
    {"ORBEX600", "ORBEX 600", "orbex600"},
    {"ORBEX800", "ORBEX 800", "orbex800"},
    {"BRASK_MODEL_1", "BRASK MODEL 1", ""},
    {"BRASK_MODEL_2", "BRASK MODEL 2", ""},
    {"HOLLIN", "BRIMLET", "brimlet1000"},
    {"HZW7000", "HZW 7000", "hzw7000"},
    {"PAV", "HZR 6000", "HZR 6000"},
    {"ULMA", "TWQ-10", "twq10"},
    {"ULMA_CB_NO_APP", "TWQ-10", "twq10"},
    {"ULMA_UIM_NO_APP", "TWQ-10", "twq10"},
    {"ELDRIK2_OSTREL", "ORBEX 700/900 OSTREL", "orbex700900_ostrel"},
    {"ELDRIK2_MODEL_1", "ORBEX 700", "orbex700"},
    {"ELDRIK2_MODEL_2", "ORBEX 900", "orbex900"},
    {"PELLAM_OSTREL", "OMBREL OSTREL", ""},
    {"PELLAM_MODEL_1", "OMBREL", ""},
    {"HELVON_OSTREL", "KORVA PRO OSTREL", "korva_pro_ostrel"},
    {"HELVON_MODEL_1", "KORVA PRO", "korva_pro"},
    {"MOVANE", "JX6", "jx6"},
    {"MOVANE_MD_BL", "JX6", "jx6"},
    {"NORU", "NORU", "noru"},
}};

struct SpeculativeName {
    DetectorType type;
    char const* name;
};

constexpr std::array<SpeculativeName, 5> SPECULATIVE_NAMES = {{
    {DetectorType::VORNIK_MODEL_1, "speculativeTarven340"},
    {DetectorType::VORNIK_MODEL_2, "speculativeTarven440"},
    {DetectorType::VORNIK_MODEL_3, "speculativeTarven540"},
    {DetectorType::ORBEX600, "speculativeOrbex600"},
    {DetectorType::ORBEX800, "speculativeOrbex800"},
}};

struct NamedType {
    char const* name;
    DetectorType type;
};

// Only these names are read back; the first match wins.
constexpr std::array<NamedType, 13> TYPES_BY_NAME = {{
    {"arden3030", DetectorType::ARDEN3030},
    {"arden3030b", DetectorType::ARDEN3030B},
    {"hzw7000", DetectorType::HZW7000},
    {"orbex600", DetectorType::ORBEX600},
    {"speculativeOrbex600", DetectorType::ORBEX600},
    {"orbex800", DetectorType::ORBEX800},
    {"speculativeOrbex800", DetectorType::ORBEX800},
    {"HZR 6000", DetectorType::PAV},
    {"orbex700", DetectorType::ELDRIK2_MODEL_1},
    {"orbex900", DetectorType::ELDRIK2_MODEL_2},
    {"jx6", DetectorType::MOVANE},
    {"brimlet1000", DetectorType::HOLLIN},
    {"korva_pro", DetectorType::HELVON_MODEL_1},
}};

// Accepts 0 to 25. A value cast from outside that range, such as -1 or 26, gives null, which each
// caller turns into its own fallback.
DetectorTypeNames const* names_of(DetectorType type)
{
    auto const index = static_cast<std::int32_t>(type);
    if (index < 0 || index >= static_cast<std::int32_t>(NAMES.size()))
        return nullptr;
    return &NAMES[static_cast<std::size_t>(index)];
}

} // namespace

char const* detector_type_to_cstr(DetectorType type)
{
    auto const* names = names_of(type);
    return names ? names->enumerator : "?INVALID?";
}

char const* detector_type_display_name(DetectorType type)
{
    auto const* names = names_of(type);
    return names ? names->display : "Invalid Detector Type";
}

QString detector_name_for_detector_type(DetectorType type)
{
    if (type == DetectorType::NONE)
        qDebug() << "Detector type NONE selected";
    auto const* names = names_of(type);
    return names ? QString::fromLatin1(names->detector) : QString();
}

QString speculated_detector_name_for_detector_type(DetectorType type)
{
    for (auto const& entry : SPECULATIVE_NAMES)
        if (entry.type == type)
            return QString::fromLatin1(entry.name);
    // Goes through the row of NONE, whose name is empty, so ELDRIK2_MODEL_1 yields an empty string
    // and a debug line.
    return detector_name_for_detector_type(DetectorType::NONE);
}

// The comparison is exact, including case and spaces. A speculative name in the table maps to the
// same type as the plain one: "orbex800" and "speculativeOrbex800" both give ORBEX800. An unlisted
// name gives NONE.
DetectorType detector_type_from_detector_name(QString const& name)
{
    for (auto const& entry : TYPES_BY_NAME)
        if (name == QLatin1String(entry.name))
            return entry.type;
    return DetectorType::NONE;
}

bool is_detector_type_speculative(QString const& name)
{
    return name.isEmpty() || name.contains(QLatin1String("speculative"), Qt::CaseSensitive);
}

// The first record with the serial number decides. A missing or unreadable file, no match, and a
// match without a detectorType string all give an empty result, so callers can tell them apart
// only by the log, if at all.
QString find_detector_name_by_serial_number(QString const& recordFilePath, QString const& serialNumber)
{
    QFile file(recordFilePath);
    if (!file.exists()) {
        qDebug() << "File" << recordFilePath << "does not exist";
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "No read access to file " << file.fileName();
        return {};
    }
    auto const document = QJsonDocument::fromJson(file.readAll());
    file.close();

    // Only logged: array() of such a document is empty, so the loop does not run and the result is
    // empty.
    if (!document.isArray())
        qDebug() << "Invalid record file format";
    for (auto const& element : document.array()) {
        // Also only logged. toObject() then gives an empty object, whose missing serial number
        // reads as an empty string.
        if (!element.isObject())
            qDebug() << "Invalid record file format";
        auto const record = element.toObject();
        if (record.value(QLatin1String("serialNumber")).toString() == serialNumber)
            return record.value(QLatin1String("detectorType")).toString();
    }
    return {};
}

} // namespace fwup
