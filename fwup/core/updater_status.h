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

} // namespace fwup

Q_DECLARE_METATYPE(fwup::UpdaterStatus)
