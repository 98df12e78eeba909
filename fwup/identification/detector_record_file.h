#pragma once

#include "fwup/identification/device_identity.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// The detector record file ("ombrel_index.json" in the data folder) remembers, under each serial
// number, what was learned of a detector across runs. It holds one JSON array of component entries
// ({"detectorType", "serialNumber", "userVerificationCode"}) and, in a newer form, system entries
// ({"detectorType", "modules": [...]}); each function touches only entries of its own form. Every call
// reads the file afresh, and every write replaces the whole file atomically in the indented layout.
namespace fwup {

inline QString const DETECTOR_RECORD_FILE_NAME = QStringLiteral("ombrel_index.json");

// The file's array; empty when the file is missing or unreadable. Content that is not a JSON array is
// kept aside with a warning, and the objects of it that still parse are the array.
QJsonArray loadJsonArrayOfSystems(QString const& path);
// Replaces the file by the array; on failure the previous file stays as it was and a warning is logged.
void saveJsonArrayOfSystems(QString const& path, QJsonArray const& systems);

// Sets the name and code of the first component entry of the serial number (keeping its other members)
// or appends one. Content that is not an array is replaced.
void update_detector_serial_number_and_name(QString const& path, QString const& serialNumber,
                                            QString const& userVerificationCode, QString const& recordName);

// Replaces the system entry whose first module matches the first record's serial number, or else its
// user verification code, or appends one. An empty list leaves the file alone.
void update_system_identity_json(QString const& path, QString const& recordName,
                                 QList<DeviceIdentity> const& modules);

// The module object of one record: five members, null where the record holds nothing.
QJsonObject to_json(DeviceIdentity const& identity);

} // namespace fwup
