#pragma once

#include <QString>

#include <cstdint>

namespace fwup {

// The detector model of an identified system or of a firmware.
enum class DetectorType : std::int32_t {
    NONE = 0,
    ARDEN3030 = 1,
    ARDEN3030B = 2,
    VORNIK_MODEL_1 = 3,
    VORNIK_MODEL_2 = 4,
    VORNIK_MODEL_3 = 5,
    ORBEX600 = 6,
    ORBEX800 = 7,
    BRASK_MODEL_1 = 8,
    BRASK_MODEL_2 = 9,
    HOLLIN = 10,
    HZW7000 = 11,
    PAV = 12,
    ULMA = 13,
    ULMA_CB_NO_APP = 14,
    ULMA_UIM_NO_APP = 15,
    ELDRIK2_OSTREL = 16,
    ELDRIK2_MODEL_1 = 17,
    ELDRIK2_MODEL_2 = 18,
    PELLAM_OSTREL = 19,
    PELLAM_MODEL_1 = 20,
    HELVON_OSTREL = 21,
    HELVON_MODEL_1 = 22,
    MOVANE = 23,
    MOVANE_MD_BL = 24,
    NORU = 25,
};

// Enumerator name for log texts; "?INVALID?" out of range.
char const* detector_type_to_cstr(DetectorType type);
// Shown to the user and keys the catalog manifest; "Invalid Detector Type" out of range.
char const* detector_type_display_name(DetectorType type);

// The short name the detector record file stores; empty where the model has none.
QString detector_name_for_detector_type(DetectorType type);
// The name of a model that was inferred rather than reported; empty for all but types 3 to 7.
QString speculated_detector_name_for_detector_type(DetectorType type);
DetectorType detector_type_from_detector_name(QString const& name);
// An empty name counts as speculative: nothing was reported.
bool is_detector_type_speculative(QString const& name);

// The detector name recorded for the serial number in the record file, or empty.
QString find_detector_name_by_serial_number(QString const& recordFilePath, QString const& serialNumber);

} // namespace fwup
