#pragma once

#include "fwup/core/version.h"

#include <QMap>
#include <QString>

#include <cstdint>

namespace fwup {

// A part of a detector system that carries its own software. Values 0 to 13 are meaningful; the
// reserved ones are compared and shown like the named ones.
enum class UpgradeableComponent : std::int32_t {
    POD = 0,      // as reported by the update service
    DETECTOR = 1, // as reported by the update service
    GROUND_PENETRATING_RADAR = 2,
    CONTROL_POD_SOFTWARE = 8,
    WIRELESS_MODULE_SOFTWARE = 10,
};

inline constexpr int LAST_RANKED_COMPONENT = 13;

// What a system runs or a firmware holds; an absent component is not the same as version 0.0.0.
using ComponentVersions = QMap<UpgradeableComponent, Version>;

// Three-way: the lowest key from 0 to 13 at which the maps differ decides, and having a component
// outranks any version of it. Callers test the sign only.
std::int8_t compare_component_versions(ComponentVersions const& left, ComponentVersions const& right);

// The versions of the ranked components the map holds, in key order, joined with "-": "6.0.12-1.4.0".
QString component_versions_text(ComponentVersions const& versions);

// "component: version" for each entry, in key order, for the log: "8: 6.2.0, 10: 1.0.0".
QString to_string(ComponentVersions const& versions);

} // namespace fwup
