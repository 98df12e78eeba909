#pragma once

#include "fwup/core/global_registries.h"
#include "fwup/firmware/pellam_block_types.h"
#include "fwup/firmware/pellam_catalog_manager.h"
#include "fwup/firmware/pellam_firmware_file_parser.h"
#include "tests/support/containers/container_builder.h"
#include "tests/support/scoped_registration.h"

#include <QSharedPointer>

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

// Intake's registrations, each kept while it lives, as start-up makes them.
inline cvu::test::ScopedRegistration<fwup::FirmwareFileParser> registered_pellam_parser()
{
    return {fwup::global_firmware_file_parser_registry(),
            QSharedPointer<fwup::PellamFirmwareFileParser>::create(pellam_parser())};
}

inline cvu::test::ScopedRegistration<fwup::ICatalogManager> registered_pellam_catalog_manager()
{
    return {fwup::legacy_catalog_manager_registry(), QSharedPointer<fwup::PellamCatalogManager>::create()};
}

} // namespace cvu::bench
