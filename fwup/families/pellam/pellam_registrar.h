#pragma once

#include "fwup/core/application_configuration.h"
#include "fwup/core/version.h"
#include "fwup/firmware/block_type_key.h"
#include "fwup/firmware/pellam_block_types.h"
#include "fwup/install/user_settings_record_storer.h"

#include <QDir>

namespace fwup {

// Wires the Pellam detector family into the global registries: its HID locators, identifier, updater,
// version checkers, password generators, firmware parser and extractor with the chosen set of block keys,
// HID connection factory and catalog manager. It holds nothing once constructed.
class PellamRegistrar {
public:
    static constexpr Version HIGHEST_SUPPORTED_VERSION{6, 255, 255};
    static constexpr BlockId CPUAPP_BLOCK_ID = PELLAM_CPUAPP_BLOCK_ID;
    static constexpr BlockId CPUNET_BLOCK_ID = PELLAM_CPUNET_BLOCK_ID;
    // The USB product ids a Pellam detector enumerates under.
    static constexpr std::uint16_t PRIMARY_PRODUCT_ID = 0x1111;
    static constexpr std::uint16_t ALTERNATE_PRODUCT_ID = 0x1110;
    static constexpr char const* RECORD_FILE_NAME = "ombrel_index.json";

    PellamRegistrar(QDir const& dataDirectory, bool useProductionKeys);

    // Control-pod software version to the version of its user-settings record.
    SettingsRecordTable getListOfSwVerRangeToUserSettingsVer() const;
};

// Control-pod software version to the version of its user-settings record.
SettingsRecordTable pellam_settings_table();

// The family's detector-support function, added to the support list when the program starts.
void register_pellam_family(ApplicationConfiguration const& config);

} // namespace fwup
