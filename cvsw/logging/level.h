#pragma once

#include "cvsw/log/log.h"

#include <cstddef>

namespace cvsw::logging {

// The framework speaks the same seven levels as the facade.
using Level = cvsw::log::Level;

inline constexpr std::size_t LEVEL_COUNT = cvsw::log::LEVEL_COUNT;

constexpr bool is_valid_level(Level level)
{
    return static_cast<std::size_t>(level) < LEVEL_COUNT;
}

// "DBUG", "INFO", "SUCC", "WARN", "EROR", "FAIL", "EVENT"; "???INVALID???" for any other value.
char const* to_cstr(Level level);

} // namespace cvsw::logging
