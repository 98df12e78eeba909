#pragma once

#include "cvsw/cvbv3/block_registry.h"
#include "fwup/firmware/block_type_key.h"

// The block types of a Pellam firmware container.
namespace fwup {

inline constexpr BlockId PELLAM_CONTROL_POD_BLOCK_ID = cvsw::cvbv3::block_type_id("PLLMCP01");
inline constexpr BlockId PELLAM_CPUAPP_BLOCK_ID = cvsw::cvbv3::block_type_id("PLLMOSA1");
inline constexpr BlockId PELLAM_CPUNET_BLOCK_ID = cvsw::cvbv3::block_type_id("PLLMOSN1");
inline constexpr BlockId GRAPHICAL_ASSETS_BLOCK_ID = cvsw::cvbv3::block_type_id("GRAPHAS1");

} // namespace fwup
