#pragma once

#include <QJsonValue>

#include <cstdint>

namespace cvsw::cvbv3 {

// The hardware-version mask of a JSON array of versions 1 to 31 (bit v for version v).
std::uint32_t build_compatible_hw_flags(QJsonValue const& versions);

} // namespace cvsw::cvbv3
