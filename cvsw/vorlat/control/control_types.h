#pragma once

#include <cstddef>
#include <cstdint>

namespace cvsw::vorlat::control {

// The two high bits of a control message's header byte.
enum class Mode : std::uint8_t { GET = 0, SET = 1, INF = 2, ERR = 3 };

// The six low bits of the header byte; every command of this system is in group 2.
using Group = std::uint8_t;
inline constexpr Group COMMAND_GROUP = 2;
inline constexpr std::size_t GROUP_COUNT = 7;

enum class ErrorCode : std::uint8_t {
    NONE = 0,
    UNKNOWN_FRAME_TYPE = 1,
    PARAMETER = 2,
    LENGTH = 3,
    UNAUTHORISED = 4,
    NOT_OPEN = 5,
    TX = 6,
    TIMEOUT = 7,
    FAILED = 8,
    UNHANDLED = 9,
    UNSUPPORTED_OPERATION = 10,
};

char const* to_cstr(Mode mode);
char const* to_cstr(ErrorCode code);

} // namespace cvsw::vorlat::control
