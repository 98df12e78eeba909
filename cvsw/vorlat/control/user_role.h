#pragma once

#include <cstdint>

// Apart from the login commands so that Qt object headers can name it: moc cannot read the concepts
// those use.
namespace cvsw::vorlat::control {

// The users a unit knows; a set of them travels as a byte mask, bit n for role n.
enum class UserRole : std::uint8_t {
    ANONYMOUS = 0,
    OPERATOR = 1,
    PRODUCTION_TESTER = 2,
    FIELD_TESTER = 3,
    SOFTWARE_DEVELOPER = 4,
    TAG_DEVELOPER = 5,
    PRODUCT_SPECIFIC_A = 6,
    PRODUCT_SPECIFIC_B = 7,
};

// "?INVALID_USER?" above 7.
char const* to_cstr(UserRole role);

constexpr std::uint8_t user_mask(UserRole role) {
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(role));
}

} // namespace cvsw::vorlat::control
