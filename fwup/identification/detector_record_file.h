#pragma once

#include "fwup/identification/device_identity.h"
#include "fwup/identification/legacy_system_identity.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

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

// What the writers below were told while a hold was in place, to be written later in the same order.
using RecordWrites = std::vector<std::function<void()>>;

// While it lives, the writers below keep what they are told here instead of writing it, so that the record
// of a system that was identified and then refused (another detector with the same serial number) leaves no
// trace; its owner writes what it took only for the system it wants. Holds nest, the innermost keeping what
// is told; only the GUI thread writes the record file.
class RecordFileHold {
public:
    RecordFileHold();
    ~RecordFileHold();
    RecordFileHold(RecordFileHold const&) = delete;
    RecordFileHold& operator=(RecordFileHold const&) = delete;

    void keep(std::function<void()> write) { held_.push_back(std::move(write)); }
    // What was held so far; what is held after, and not taken, is dropped with the hold.
    RecordWrites take() { return std::exchange(held_, {}); }

private:
    RecordFileHold* outer_;
    RecordWrites held_;
};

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

// Replaces the "HZR 6000" system entry whose first module has the serial number of `first`, or appends
// one: the first module described by the detector module of `first`, the second by the pod module of
// `second`, a missing module's versions written as 0 and "0.0.0".
void update_dual_module_system_identity(QString const& path, LegacySystemIdentity const& first,
                                        QString const& firstModuleName, LegacySystemIdentity const& second,
                                        QString const& secondModuleName);

// A control box's and a pod's hardware version carried as one number, the control box's in the high byte.
constexpr std::uint16_t combine_cb_pod_hw_version(std::uint8_t controlBox, std::uint8_t pod)
{
    return static_cast<std::uint16_t>(controlBox << 8 | pod);
}

constexpr void separate_cb_pod_hw_version(std::uint16_t combined, std::uint8_t& controlBox, std::uint8_t& pod)
{
    controlBox = static_cast<std::uint8_t>(combined >> 8);
    pod = static_cast<std::uint8_t>(combined);
}

} // namespace fwup
