#pragma once

#include <QByteArray>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class QSettings;

// Every secret and site value of the program: read from the settings store, where a site puts its own
// values; the development placeholders below stand in when a setting is absent. None of these values is
// ever logged.
namespace cvsw::security {

enum class KeyMaterialId {
    // Labels and secrets of the container block-type generators.
    VORNCBM_LABEL,
    VORNCBM1_SECRET,
    VORNCBM2_SECRET,
    VORNCBM3_SECRET,
    ELDKCBM_LABEL,
    ELDKCBM1_SECRET,
    PAVCBSW1_LABEL,
    PAVCBSW1_SECRET,
    PAVPODSW_LABEL,
    PAVPODSW_SECRET,
    ULMACB01_LABEL,
    ULMACB01_SECRET,
    ULMAUIM_LABEL,
    ULMAUIM1_SECRET,
    ULMAGSYS_LABEL,
    ULMAGSYS_SECRET,
    ULMAGPRS_SECRET,
    ULMAGPRD_SECRET,
    ULMAGPRF_SECRET,
    MOVNMD01_LABEL,
    MOVNMD01_SECRET,
    GRAPHICAL_ASSETS_LABEL,
    GRAPHICAL_ASSETS_SECRET,
    MOVNSC01_LABEL,
    MOVNSC01_SECRET,
    ELDRIK2_MODEL_1_LABEL,
    ELDRIK2_MODEL_1_SECRET,
    ELDRIK2_MODEL_2_LABEL,
    ELDRIK2_MODEL_2_SECRET,
    ELDRIK2_OSTREL_CPUAPP_LABEL,
    ELDRIK2_OSTREL_CPUAPP_SECRET,
    ELDRIK2_OSTREL_CPUNET_LABEL,
    ELDRIK2_OSTREL_CPUNET_SECRET,
    PELLAM_CONTROL_POD_LABEL,
    PELLAM_CONTROL_POD_SECRET,
    PELLAM_OSTREL_CPUAPP_LABEL,
    PELLAM_OSTREL_CPUAPP_SECRET,
    PELLAM_OSTREL_CPUNET_LABEL,
    PELLAM_OSTREL_CPUNET_SECRET,
    HOLNCB01_LABEL,
    HOLNCB01_SECRET,
    HELVON_MODEL_1_LABEL,
    HELVON_MODEL_1_SECRET,
    HELVON_OSTREL_CPUAPP_LABEL,
    HELVON_OSTREL_CPUAPP_SECRET,
    HELVON_OSTREL_CPUNET_LABEL,
    HELVON_OSTREL_CPUNET_SECRET,
    NORUCP01_LABEL,
    NORUCP01_SECRET,
    BRASK_CPUAPP_MODEL_1_LABEL,
    BRASK_CPUAPP_MODEL_1_SECRET,
    BRASK_CPUNET_MODEL_1_LABEL,
    BRASK_CPUNET_MODEL_1_SECRET,
    BRASK_CPUAPP_MODEL_2_LABEL,
    BRASK_CPUAPP_MODEL_2_SECRET,
    BRASK_CPUNET_MODEL_2_LABEL,
    BRASK_CPUNET_MODEL_2_SECRET,

    // The 32-byte block keys of the Pellam family, one set for production and one for development.
    PELLAM_CONTROL_POD_PRODUCTION_KEY,
    GRAPHICAL_ASSETS_PRODUCTION_KEY,
    PELLAM_OSTREL_CPUAPP_PRODUCTION_KEY,
    PELLAM_OSTREL_CPUNET_PRODUCTION_KEY,
    PELLAM_CONTROL_POD_DEVELOPMENT_KEY,
    GRAPHICAL_ASSETS_DEVELOPMENT_KEY,
    PELLAM_OSTREL_CPUAPP_DEVELOPMENT_KEY,
    PELLAM_OSTREL_CPUNET_DEVELOPMENT_KEY,

    // Seeds the contents of the obfuscated key store.
    KEY_STORE_SEED,

    // The maker's USB vendor id, two bytes, most significant first.
    MAKER_USB_VENDOR_ID,

    // The 16-byte OPERATOR passwords: the Pellam control pod by product type (bootloader, application),
    // the Ostrel wireless module by product model.
    PELLAM_CONTROL_POD_BOOTLOADER_OPERATOR_PASSWORD,
    PELLAM_CONTROL_POD_OPERATOR_PASSWORD,
    OSTREL_MODEL_1_OPERATOR_PASSWORD,
    OSTREL_MODEL_2_OPERATOR_PASSWORD,
    OSTREL_MODEL_3_OPERATOR_PASSWORD,
    OSTREL_MODEL_4_OPERATOR_PASSWORD,

    // New rows go above, each with its row in the table.
    KEY_MATERIAL_COUNT
};

enum class KeyMaterialEncoding {
    TEXT, // the setting is the value itself
    HEX,  // the setting is the value's bytes in hexadecimal
};

struct KeyMaterialEntry {
    KeyMaterialId id;
    char const* settingsKey;
    KeyMaterialEncoding encoding;
    std::size_t length; // required length of the value in bytes; 0 accepts any non-empty value
    char const* developmentPlaceholder;
};

// The table, one row per id in the order of the enumeration.
std::span<KeyMaterialEntry const> key_material_table();
KeyMaterialEntry const& key_material_entry(KeyMaterialId id);

// The value from the application's settings store ("Corvane", "corvane-update-utility-ombrel"), or its
// development placeholder when the setting is absent. A setting that does not decode to a value of the
// required length is ignored with a warning that names the setting, never its value.
QByteArray key_material(KeyMaterialId id);
QByteArray key_material(KeyMaterialId id, QSettings& settings);
// Whether a setting's text is one that the value is taken from, not ignored as malformed.
bool key_material_setting_is_acceptable(KeyMaterialEntry const& entry, QString const& text);

std::string key_material_text(KeyMaterialId id);
// For entries of 32 bytes.
std::array<std::uint8_t, 32> key_material_key(KeyMaterialId id);
// For entries of 2 bytes, most significant first.
std::uint16_t key_material_u16(KeyMaterialId id);

} // namespace cvsw::security
