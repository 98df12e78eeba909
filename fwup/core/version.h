#pragma once

#include <QMap>
#include <QString>

#include <compare>
#include <cstdint>

namespace fwup {

struct Version {
    std::uint8_t major = 0;
    std::uint8_t minor = 0;
    std::uint8_t patch = 0;

    friend auto operator<=>(Version const&, Version const&) = default;
};

// Both ends included; a range whose min lies above its max contains nothing.
struct VersionRange {
    Version min;
    Version max;

    bool contains(Version const& version) const { return min <= version && version <= max; }
};

// "%1.%2.%3": the form of every log message, record file, service query and version label.
QString to_string(Version const& version);
// Reads "major.minor.patch", optionally followed by "-" and a suffix; 0.0.0 for any other text or a
// number above 255.
Version version_from_string(QString const& text);

} // namespace fwup
