/*
 * Turns control modes and error codes into fixed texts by using the enum value as a table index.
 * The result is a string literal, so callers free nothing.
 */
#include "cvsw/vorlat/control/control_types.h"

#include <array>

namespace cvsw::vorlat::control {
namespace {

template <std::size_t N>
char const* name_or(std::array<char const*, N> const& names, std::size_t index, char const* invalid) {
    return index < names.size() ? names[index] : invalid;
}

} // namespace

char const* to_cstr(Mode mode) {
    // A header yields only 0 to 3, but requestMode is cast from a whole byte and can be larger.
    static constexpr std::array<char const*, 4> names{"GET", "SET", "INF", "ERR"};
    return name_or(names, static_cast<std::size_t>(mode), "?INVALID_CONTROL_MODE?");
}

char const* to_cstr(ErrorCode code) {
    // The order must match the ErrorCode values, since the value is the index; code 11 already
    // gets the fallback.
    static constexpr std::array<char const*, 11> names{
        "NONE",
        "UNKNOWN_FRAME_TYPE",
        "PARAMETER",
        "LENGTH",
        "UNAUTHORISED",
        "NOT_OPEN",
        "TX",
        "TIMEOUT",
        "FAILED",
        "UNHANDLED",
        "UNSUPPORTED_OPERATION",
    };
    return name_or(names, static_cast<std::size_t>(code), "?INVALID_VORLAT_ERROR?");
}

} // namespace cvsw::vorlat::control
