#pragma once

#include "cvsw/security/key_material.h"

// The 32-byte block keys of the Pellam family, production and development; the registration picks one
// set and reads the keys with cvsw::security::key_material_key.
namespace cvsw::cvbv3 {

namespace pellam {
inline constexpr auto PELLAM_CONTROL_POD_PRODUCTION_SECRET_OBS =
    security::KeyMaterialId::PELLAM_CONTROL_POD_PRODUCTION_KEY;
inline constexpr auto PELLAM_OSTREL_CPUAPP_PRODUCTION_SECRET_OBS =
    security::KeyMaterialId::PELLAM_OSTREL_CPUAPP_PRODUCTION_KEY;
inline constexpr auto PELLAM_OSTREL_CPUNET_PRODUCTION_SECRET_OBS =
    security::KeyMaterialId::PELLAM_OSTREL_CPUNET_PRODUCTION_KEY;
inline constexpr auto PELLAM_CONTROL_POD_DEVELOPMENT_SECRET_OBS =
    security::KeyMaterialId::PELLAM_CONTROL_POD_DEVELOPMENT_KEY;
inline constexpr auto PELLAM_OSTREL_CPUAPP_DEVELOPMENT_SECRET_OBS =
    security::KeyMaterialId::PELLAM_OSTREL_CPUAPP_DEVELOPMENT_KEY;
inline constexpr auto PELLAM_OSTREL_CPUNET_DEVELOPMENT_SECRET_OBS =
    security::KeyMaterialId::PELLAM_OSTREL_CPUNET_DEVELOPMENT_KEY;
} // namespace pellam

namespace gfx {
inline constexpr auto GRAPHICAL_ASSETS_PRODUCTION_SECRET_OBS =
    security::KeyMaterialId::GRAPHICAL_ASSETS_PRODUCTION_KEY;
inline constexpr auto GRAPHICAL_ASSETS_DEVELOPMENT_SECRET_OBS =
    security::KeyMaterialId::GRAPHICAL_ASSETS_DEVELOPMENT_KEY;
} // namespace gfx

} // namespace cvsw::cvbv3
