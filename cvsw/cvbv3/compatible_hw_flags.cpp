/*
 * Turns a JSON array of version numbers into one 32-bit mask by OR-ing a bit per element, so [1,
 * 3] gives 2 | 8 = 10 and an empty array gives 0.
 */
#include "cvsw/cvbv3/compatible_hw_flags.h"

#include <QJsonArray>

#include <cmath>
#include <stdexcept>

namespace cvsw::cvbv3 {

std::uint32_t build_compatible_hw_flags(QJsonValue const& versions)
{
    if (!versions.isArray())
        throw std::runtime_error("Compatible hardware versions field is not an array.");
    std::uint32_t flags = 0;
    for (auto const element : versions.toArray()) {
        // Anything but an integral number counts as -1.
        auto const number = element.toDouble(-1);
        // The upper limit keeps the shift inside the 32-bit mask.
        if (number < 1 || number > 31 || number != std::floor(number))
            throw std::runtime_error("Hardware version out of range.");
        flags |= 1u << static_cast<int>(number);
    }
    return flags;
}

} // namespace cvsw::cvbv3
