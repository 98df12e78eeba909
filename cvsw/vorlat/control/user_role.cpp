/*
 * Gives the text for a user role by table lookup. A role read from the wire is an unchecked cast
 * of a byte, so the index is tested first.
 */
#include "cvsw/vorlat/control/user_role.h"

#include <array>

namespace cvsw::vorlat::control {

char const* to_cstr(UserRole role) {
    // Entries stand in the order of the UserRole values.
    static constexpr std::array<char const*, 8> names{
        "ANONYMOUS",          "OPERATOR",      "PRODUCTION_TESTER",  "FIELD_TESTER",
        "SOFTWARE_DEVELOPER", "TAG_DEVELOPER", "PRODUCT_SPECIFIC_A", "PRODUCT_SPECIFIC_B",
    };
    auto const index = static_cast<std::size_t>(role);
    return index < names.size() ? names[index] : "?INVALID_USER?";
}

} // namespace cvsw::vorlat::control
