#pragma once

#include "fwup/firmware/pellam_block_types.h"
#include "fwup/firmware/pellam_firmware_file_parser.h"
#include "tests/support/containers/container_builder.h"

namespace cvu::bench {

// The Pellam parser with the test key set the benchmarks' containers are written with.
inline fwup::PellamFirmwareFileParser pellam_parser()
{
    using namespace fwup;
    using cvu::test::pellam_block_key;
    return {pellam_block_key(PELLAM_CONTROL_POD_BLOCK_ID),
            pellam_block_key(GRAPHICAL_ASSETS_BLOCK_ID),
            PELLAM_CPUAPP_BLOCK_ID,
            PELLAM_CPUNET_BLOCK_ID,
            pellam_block_key(PELLAM_CPUAPP_BLOCK_ID),
            pellam_block_key(PELLAM_CPUNET_BLOCK_ID)};
}

} // namespace cvu::bench
