/*
 * Turns a level into its log name; the table's order must match the enumerators, and the range
 * check guards the index.
 */
#include "cvsw/logging/level.h"

namespace cvsw::logging {

char const* to_cstr(Level level)
{
    static constexpr char const* names[LEVEL_COUNT] = {"DBUG", "INFO", "SUCC", "WARN",
                                                       "EROR", "FAIL", "EVENT"};
    return is_valid_level(level) ? names[static_cast<std::size_t>(level)] : "???INVALID???";
}

} // namespace cvsw::logging
