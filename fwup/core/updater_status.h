#pragma once

#include <QMetaType>

#include <cstdint>

namespace fwup {

// The outcome a detector updater reports when it finishes.
enum class UpdaterStatus : std::uint8_t {
    SUCCESS = 0,
    INCOMPLETE = 1, // another pass follows once the detector is found again
    FAILURE = 2,
};

inline char const* to_cstr(UpdaterStatus status)
{
    switch (status) {
    case UpdaterStatus::SUCCESS:
        return "SUCCESS";
    case UpdaterStatus::INCOMPLETE:
        return "INCOMPLETE";
    case UpdaterStatus::FAILURE:
        return "FAILURE";
    }
    return "?INVALID_STATUS?";
}

// Why an installation failed, where the updater knows a reason the user can act on; the same refusal
// would follow a retry.
enum class InstallationFailure : std::uint8_t {
    UNKNOWN = 0,
    // The detector does not allow an upgrade now, a low battery for example.
    UPGRADE_REFUSED = 1,
    // Older software needs the user settings stored in its layout, and the detector cannot store them.
    SETTINGS_NOT_STORABLE = 2,
    // Every image is on the detector, but its check of them did not finish or named nothing to check.
    CHECK_NOT_CONFIRMED = 3,
};

} // namespace fwup

Q_DECLARE_METATYPE(fwup::UpdaterStatus)
Q_DECLARE_METATYPE(fwup::InstallationFailure)
