/*
 * Looks up labels, secrets, keys and passwords by id, taking each from the application's settings
 * or else from a development placeholder in a fixed table. A row gives the settings key, the
 * encoding and the required length, and its index equals the id. A lookup finds the row, reads the
 * setting, decodes and measures it, and falls back to the placeholder when the setting is absent
 * or malformed. The fixed-size readers at the end check the row's length before they convert the
 * bytes, so a row's length and its placeholder must agree.
 */
#include "cvsw/security/key_material.h"

#include <QLoggingCategory>
#include <QSettings>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <stdexcept>

namespace cvsw::security {

namespace {

// Both warnings below go to this category, so Qt's logging rules can filter them by its name.
Q_LOGGING_CATEGORY(keyMaterialLog, "cvsw.security.key_material")

constexpr KeyMaterialEntry TABLE[] = {
    {KeyMaterialId::VORNCBM_LABEL, "key_material/cvb_block_types/VORNCBM/label", KeyMaterialEncoding::TEXT, 0,
     "VORNCBM dev placeholder key issue 00000001"},
    {KeyMaterialId::VORNCBM1_SECRET, "key_material/cvb_block_types/VORNCBM1/secret",
     KeyMaterialEncoding::TEXT, 0, "18740512_QwR7hTzpLm3d"},
    {KeyMaterialId::VORNCBM2_SECRET, "key_material/cvb_block_types/VORNCBM2/secret",
     KeyMaterialEncoding::TEXT, 0, "18740512_VcN2kPqe9XfJ"},
    {KeyMaterialId::VORNCBM3_SECRET, "key_material/cvb_block_types/VORNCBM3/secret",
     KeyMaterialEncoding::TEXT, 0, "18740512_Hy4bWsoRt6Gk"},
    {KeyMaterialId::ELDKCBM_LABEL, "key_material/cvb_block_types/ELDKCBM/label", KeyMaterialEncoding::TEXT, 0,
     "ELDKCBM development placeholder key issue 01"},
    {KeyMaterialId::ELDKCBM1_SECRET, "key_material/cvb_block_types/ELDKCBM1/secret",
     KeyMaterialEncoding::TEXT, 0, "18650814_75Rm8QdJc2Vz"},
    {KeyMaterialId::PAVCBSW1_LABEL, "key_material/cvb_block_types/PAVCBSW1/label", KeyMaterialEncoding::TEXT,
     0, "PAVCBSW1 dev placeholder key issue 0001"},
    {KeyMaterialId::PAVCBSW1_SECRET, "key_material/cvb_block_types/PAVCBSW1/secret",
     KeyMaterialEncoding::TEXT, 0, "18720226_4Tq85302Wxoe"},
    {KeyMaterialId::PAVPODSW_LABEL, "key_material/cvb_block_types/PAVPODSW/label", KeyMaterialEncoding::TEXT,
     0, "PAVPODSW dev key issue 00000001"},
    {KeyMaterialId::PAVPODSW_SECRET, "key_material/cvb_block_types/PAVPODSW/secret",
     KeyMaterialEncoding::TEXT, 0, "18720226_gK14702bDYs8"},
    {KeyMaterialId::ULMACB01_LABEL, "key_material/cvb_block_types/ULMACB01/label", KeyMaterialEncoding::TEXT,
     0, "ULMACB01 dev placeholder key issue 00001"},
    {KeyMaterialId::ULMACB01_SECRET, "key_material/cvb_block_types/ULMACB01/secret",
     KeyMaterialEncoding::TEXT, 0, "18770415_2Dv58Q03N6Kc"},
    {KeyMaterialId::ULMAUIM_LABEL, "key_material/cvb_block_types/ULMAUIM/label", KeyMaterialEncoding::TEXT, 0,
     "ULMAUIM dev key issue 0000000001"},
    {KeyMaterialId::ULMAUIM1_SECRET, "key_material/cvb_block_types/ULMAUIM1/secret",
     KeyMaterialEncoding::TEXT, 0, "18770617_KQ214WE37"},
    {KeyMaterialId::ULMAGSYS_LABEL, "key_material/cvb_block_types/ULMAGSYS/label", KeyMaterialEncoding::TEXT,
     0, "ULMAGSYS dev placeholder key issue 0001"},
    {KeyMaterialId::ULMAGSYS_SECRET, "key_material/cvb_block_types/ULMAGSYS/secret",
     KeyMaterialEncoding::TEXT, 0, "18770722_TP312B047"},
    {KeyMaterialId::ULMAGPRS_SECRET, "key_material/cvb_block_types/ULMAGPRS/secret",
     KeyMaterialEncoding::TEXT, 0, "18770711_KQ7FHWE21"},
    {KeyMaterialId::ULMAGPRD_SECRET, "key_material/cvb_block_types/ULMAGPRD/secret",
     KeyMaterialEncoding::TEXT, 0, "18770711_MZ2V7WE83"},
    {KeyMaterialId::ULMAGPRF_SECRET, "key_material/cvb_block_types/ULMAGPRF/secret",
     KeyMaterialEncoding::TEXT, 0, "18770711_UX641NE09"},
    {KeyMaterialId::MOVNMD01_LABEL, "key_material/cvb_block_types/MOVNMD01/label", KeyMaterialEncoding::TEXT,
     0, "MOVNMD01 development placeholder key issue 001"},
    {KeyMaterialId::MOVNMD01_SECRET, "key_material/cvb_block_types/MOVNMD01/secret",
     KeyMaterialEncoding::TEXT, 0, "18830925_HBW71KA64KJM"},
    {KeyMaterialId::GRAPHICAL_ASSETS_LABEL, "key_material/cvb_block_types/GRAPHAS1/label",
     KeyMaterialEncoding::TEXT, 0, "GRAPHAS1 development placeholder key issue 0001"},
    {KeyMaterialId::GRAPHICAL_ASSETS_SECRET, "key_material/cvb_block_types/GRAPHAS1/secret",
     KeyMaterialEncoding::TEXT, 0, "19000101_DEVGFX1"},
    {KeyMaterialId::MOVNSC01_LABEL, "key_material/cvb_block_types/MOVNSC01/label", KeyMaterialEncoding::TEXT,
     0, "MOVNSC01 development placeholder key issue 000001"},
    {KeyMaterialId::MOVNSC01_SECRET, "key_material/cvb_block_types/MOVNSC01/secret",
     KeyMaterialEncoding::TEXT, 0, "18830925_PFY8ZN2R71TS"},
    {KeyMaterialId::ELDRIK2_MODEL_1_LABEL, "key_material/cvb_block_types/ELD2CPM1/label",
     KeyMaterialEncoding::TEXT, 0, "ELD2CPM1 development placeholder key issue 01"},
    {KeyMaterialId::ELDRIK2_MODEL_1_SECRET, "key_material/cvb_block_types/ELD2CPM1/secret",
     KeyMaterialEncoding::TEXT, 0, "19000101_DEV000000002"},
    {KeyMaterialId::ELDRIK2_MODEL_2_LABEL, "key_material/cvb_block_types/ELD2CPM2/label",
     KeyMaterialEncoding::TEXT, 0, "ELD2CPM2 development placeholder key issue 01"},
    {KeyMaterialId::ELDRIK2_MODEL_2_SECRET, "key_material/cvb_block_types/ELD2CPM2/secret",
     KeyMaterialEncoding::TEXT, 0, "19000101_DEV000000003"},
    {KeyMaterialId::ELDRIK2_OSTREL_CPUAPP_LABEL, "key_material/cvb_block_types/ELD2OSA1/label",
     KeyMaterialEncoding::TEXT, 0, "ELD2OSA1 development placeholder key issue 00001"},
    {KeyMaterialId::ELDRIK2_OSTREL_CPUAPP_SECRET, "key_material/cvb_block_types/ELD2OSA1/secret",
     KeyMaterialEncoding::TEXT, 0, "19000101_DEV000000004"},
    {KeyMaterialId::ELDRIK2_OSTREL_CPUNET_LABEL, "key_material/cvb_block_types/ELD2OSN1/label",
     KeyMaterialEncoding::TEXT, 0, "ELD2OSN1 development placeholder key issue 00001"},
    {KeyMaterialId::ELDRIK2_OSTREL_CPUNET_SECRET, "key_material/cvb_block_types/ELD2OSN1/secret",
     KeyMaterialEncoding::TEXT, 0, "19000101_DEV000000005"},
    {KeyMaterialId::PELLAM_CONTROL_POD_LABEL, "key_material/cvb_block_types/PLLMCP01/label",
     KeyMaterialEncoding::TEXT, 0, "PLLMCP01 dev placeholder key issue 0000001"},
    {KeyMaterialId::PELLAM_CONTROL_POD_SECRET, "key_material/cvb_block_types/PLLMCP01/secret",
     KeyMaterialEncoding::TEXT, 0, "19000101_DEV000000006"},
    {KeyMaterialId::PELLAM_OSTREL_CPUAPP_LABEL, "key_material/cvb_block_types/PLLMOSA1/label",
     KeyMaterialEncoding::TEXT, 0, "PLLMOSA1 development placeholder key issue 01"},
    {KeyMaterialId::PELLAM_OSTREL_CPUAPP_SECRET, "key_material/cvb_block_types/PLLMOSA1/secret",
     KeyMaterialEncoding::TEXT, 0, "19000101_DEV000000007"},
    {KeyMaterialId::PELLAM_OSTREL_CPUNET_LABEL, "key_material/cvb_block_types/PLLMOSN1/label",
     KeyMaterialEncoding::TEXT, 0, "PLLMOSN1 development placeholder key issue 01"},
    {KeyMaterialId::PELLAM_OSTREL_CPUNET_SECRET, "key_material/cvb_block_types/PLLMOSN1/secret",
     KeyMaterialEncoding::TEXT, 0, "19000101_DEV000000008"},
    {KeyMaterialId::HOLNCB01_LABEL, "key_material/cvb_block_types/HOLNCB01/label", KeyMaterialEncoding::TEXT,
     0, "HOLNCB01 development placeholder key issue 000001"},
    {KeyMaterialId::HOLNCB01_SECRET, "key_material/cvb_block_types/HOLNCB01/secret",
     KeyMaterialEncoding::TEXT, 0, "18911103_5H32QR8MCYD4"},
    {KeyMaterialId::HELVON_MODEL_1_LABEL, "key_material/cvb_block_types/HLVNCP01/label",
     KeyMaterialEncoding::TEXT, 0, "HLVNCP01 development placeholder key issue 01"},
    {KeyMaterialId::HELVON_MODEL_1_SECRET, "key_material/cvb_block_types/HLVNCP01/secret",
     KeyMaterialEncoding::TEXT, 0, "19000101_DEV000000009"},
    {KeyMaterialId::HELVON_OSTREL_CPUAPP_LABEL, "key_material/cvb_block_types/HLVNOSA1/label",
     KeyMaterialEncoding::TEXT, 0, "HLVNOSA1 development placeholder key issue 00001"},
    {KeyMaterialId::HELVON_OSTREL_CPUAPP_SECRET, "key_material/cvb_block_types/HLVNOSA1/secret",
     KeyMaterialEncoding::TEXT, 0, "19000101_DEV000000010"},
    {KeyMaterialId::HELVON_OSTREL_CPUNET_LABEL, "key_material/cvb_block_types/HLVNOSN1/label",
     KeyMaterialEncoding::TEXT, 0, "HLVNOSN1 development placeholder key issue 00001"},
    {KeyMaterialId::HELVON_OSTREL_CPUNET_SECRET, "key_material/cvb_block_types/HLVNOSN1/secret",
     KeyMaterialEncoding::TEXT, 0, "19000101_DEV000000011"},
    {KeyMaterialId::NORUCP01_LABEL, "key_material/cvb_block_types/NORUCP01/label", KeyMaterialEncoding::TEXT,
     0, "NORUCP01 dev placeholder key issue 00001"},
    {KeyMaterialId::NORUCP01_SECRET, "key_material/cvb_block_types/NORUCP01/secret",
     KeyMaterialEncoding::TEXT, 0, "18950130_Ja5kmrt9Qc7N"},
    {KeyMaterialId::BRASK_CPUAPP_MODEL_1_LABEL, "key_material/cvb_block_types/BRASKA01/label",
     KeyMaterialEncoding::TEXT, 0, "BRASKA01 development placeholder key issue 1"},
    {KeyMaterialId::BRASK_CPUAPP_MODEL_1_SECRET, "key_material/cvb_block_types/BRASKA01/secret",
     KeyMaterialEncoding::TEXT, 0, "19000101_DEV000000012"},
    {KeyMaterialId::BRASK_CPUNET_MODEL_1_LABEL, "key_material/cvb_block_types/BRASKN01/label",
     KeyMaterialEncoding::TEXT, 0, "BRASKN01 development placeholder key issue 1"},
    {KeyMaterialId::BRASK_CPUNET_MODEL_1_SECRET, "key_material/cvb_block_types/BRASKN01/secret",
     KeyMaterialEncoding::TEXT, 0, "19000101_DEV000000013"},
    {KeyMaterialId::BRASK_CPUAPP_MODEL_2_LABEL, "key_material/cvb_block_types/BRASKA02/label",
     KeyMaterialEncoding::TEXT, 0, "BRASKA02 development placeholder key issue 1"},
    {KeyMaterialId::BRASK_CPUAPP_MODEL_2_SECRET, "key_material/cvb_block_types/BRASKA02/secret",
     KeyMaterialEncoding::TEXT, 0, "19000101_DEV000000014"},
    {KeyMaterialId::BRASK_CPUNET_MODEL_2_LABEL, "key_material/cvb_block_types/BRASKN02/label",
     KeyMaterialEncoding::TEXT, 0, "BRASKN02 development placeholder key issue 1"},
    {KeyMaterialId::BRASK_CPUNET_MODEL_2_SECRET, "key_material/cvb_block_types/BRASKN02/secret",
     KeyMaterialEncoding::TEXT, 0, "19000101_DEV000000015"},
    {KeyMaterialId::PELLAM_CONTROL_POD_PRODUCTION_KEY,
     "key_material/pellam_block_keys/control_pod/production", KeyMaterialEncoding::HEX, 32,
     "DEV PLACEHOLDER KEY PLLMCP01 PRD"},
    {KeyMaterialId::GRAPHICAL_ASSETS_PRODUCTION_KEY,
     "key_material/pellam_block_keys/graphical_assets/production", KeyMaterialEncoding::HEX, 32,
     "DEV PLACEHOLDER KEY GRAPHAS1 PRD"},
    {KeyMaterialId::PELLAM_OSTREL_CPUAPP_PRODUCTION_KEY, "key_material/pellam_block_keys/cpuapp/production",
     KeyMaterialEncoding::HEX, 32, "DEV PLACEHOLDER KEY PLLMOSA1 PRD"},
    {KeyMaterialId::PELLAM_OSTREL_CPUNET_PRODUCTION_KEY, "key_material/pellam_block_keys/cpunet/production",
     KeyMaterialEncoding::HEX, 32, "DEV PLACEHOLDER KEY PLLMOSN1 PRD"},
    {KeyMaterialId::PELLAM_CONTROL_POD_DEVELOPMENT_KEY,
     "key_material/pellam_block_keys/control_pod/development", KeyMaterialEncoding::HEX, 32,
     "DEV PLACEHOLDER KEY PLLMCP01 DEV"},
    {KeyMaterialId::GRAPHICAL_ASSETS_DEVELOPMENT_KEY,
     "key_material/pellam_block_keys/graphical_assets/development", KeyMaterialEncoding::HEX, 32,
     "DEV PLACEHOLDER KEY GRAPHAS1 DEV"},
    {KeyMaterialId::PELLAM_OSTREL_CPUAPP_DEVELOPMENT_KEY, "key_material/pellam_block_keys/cpuapp/development",
     KeyMaterialEncoding::HEX, 32, "DEV PLACEHOLDER KEY PLLMOSA1 DEV"},
    {KeyMaterialId::PELLAM_OSTREL_CPUNET_DEVELOPMENT_KEY, "key_material/pellam_block_keys/cpunet/development",
     KeyMaterialEncoding::HEX, 32, "DEV PLACEHOLDER KEY PLLMOSN1 DEV"},
    {KeyMaterialId::KEY_STORE_SEED, "key_material/key_store/seed", KeyMaterialEncoding::TEXT, 0,
     "development placeholder key store seed"},
    // 0x1A2B, the development placeholder; a site sets its id as four hexadecimal digits.
    {KeyMaterialId::MAKER_USB_VENDOR_ID, "key_material/usb/maker_vendor_id", KeyMaterialEncoding::HEX, 2,
     "\x1A\x2B"},
    {KeyMaterialId::PELLAM_CONTROL_POD_BOOTLOADER_OPERATOR_PASSWORD,
     "key_material/operator_passwords/pellam_control_pod/bootloader", KeyMaterialEncoding::HEX, 16,
     "DEV OPERATOR 114"},
    {KeyMaterialId::PELLAM_CONTROL_POD_OPERATOR_PASSWORD,
     "key_material/operator_passwords/pellam_control_pod/application", KeyMaterialEncoding::HEX, 16,
     "DEV OPERATOR 115"},
    {KeyMaterialId::OSTREL_MODEL_1_OPERATOR_PASSWORD, "key_material/operator_passwords/ostrel/model_1",
     KeyMaterialEncoding::HEX, 16, "DEV OSTREL MDL 1"},
    {KeyMaterialId::OSTREL_MODEL_2_OPERATOR_PASSWORD, "key_material/operator_passwords/ostrel/model_2",
     KeyMaterialEncoding::HEX, 16, "DEV OSTREL MDL 2"},
    {KeyMaterialId::OSTREL_MODEL_3_OPERATOR_PASSWORD, "key_material/operator_passwords/ostrel/model_3",
     KeyMaterialEncoding::HEX, 16, "DEV OSTREL MDL 3"},
    {KeyMaterialId::OSTREL_MODEL_4_OPERATOR_PASSWORD, "key_material/operator_passwords/ostrel/model_4",
     KeyMaterialEncoding::HEX, 16, "DEV OSTREL MDL 4"},
};

// Evaluated by the compiler: each row's id must equal its index, which lets key_material_entry
// index the table without a search. With the first two rows swapped, TABLE[0].id would have the
// value 1 and the loop would return false at i = 0.
constexpr bool rows_follow_the_enumeration()
{
    for (std::size_t i = 0; i < std::size(TABLE); ++i)
        if (static_cast<std::size_t>(TABLE[i].id) != i)
            return false;
    // The loop cannot see ids that lack a row at the end: an enumerator added just before
    // KEY_MATERIAL_COUNT raises the count above the table size and fails here.
    return static_cast<std::size_t>(KeyMaterialId::KEY_MATERIAL_COUNT) == std::size(TABLE);
}
// A new entry needs its enumerator and its row at the same position, or the build stops here.
static_assert(rows_follow_the_enumeration());

// Tests a range of ids, so it depends on the production keys standing side by side in the
// enumeration. The range covers four rows: control pod, graphical assets, cpuapp and cpunet. A
// production key placed outside it would fall back without the warning, and another id placed
// inside it would be taken for a production key.
bool is_production_key(KeyMaterialId id)
{
    return id >= KeyMaterialId::PELLAM_CONTROL_POD_PRODUCTION_KEY &&
           id <= KeyMaterialId::PELLAM_OSTREL_CPUNET_PRODUCTION_KEY;
}

// A production key that falls back to its placeholder decrypts no production firmware: a site must
// learn of it, but once is enough.
void warn_once_of_missing_production_key(KeyMaterialEntry const& entry)
{
    // One flag per id, indexed like the table and kept until the program ends.
    static std::array<std::atomic_bool, static_cast<std::size_t>(KeyMaterialId::KEY_MATERIAL_COUNT)> warned{};
    // exchange sets the flag and returns its former value in one atomic step, so of several
    // threads arriving together just one sees false and logs. The range test comes first, so other
    // ids leave their flags untouched.
    if (is_production_key(entry.id) && !warned[static_cast<std::size_t>(entry.id)].exchange(true))
        qCWarning(keyMaterialLog) << "No setting" << entry.settingsKey
                                  << "- the production key is the development placeholder";
}

// Measures the decoded bytes, not the text of the setting: a length of 32 takes 64 hexadecimal
// digits. A length of 0 means that no size is fixed, and then only an empty value is refused.
bool acceptable(KeyMaterialEntry const& entry, QByteArray const& value)
{
    return entry.length == 0 ? !value.isEmpty() : static_cast<std::size_t>(value.size()) == entry.length;
}

// Turns the text of a setting into bytes. Malformed hexadecimal comes back as an empty array,
// which acceptable then refuses, since each HEX row in the table has a length above 0.
QByteArray decode(KeyMaterialEntry const& entry, QString const& text)
{
    if (entry.encoding == KeyMaterialEncoding::TEXT)
        return text.toUtf8();
    auto const hex = text.toLatin1();
    // QByteArray::fromHex skips characters that are not hexadecimal digits, so without this test a
    // mistyped key could pass with other bytes than intended. "1A2B" becomes the two bytes 1A and
    // 2B, while "1A 2B" is refused for its space. The cast matters because std::isxdigit is
    // undefined for negative values other than EOF.
    bool const allHexDigits = std::all_of(
        hex.begin(), hex.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    // Two digits make one byte, so an odd count such as "1A2" is malformed too.
    return allHexDigits && hex.size() % 2 == 0 ? QByteArray::fromHex(hex) : QByteArray();
}

} // namespace

// The span refers to static storage, so it stays valid until the program ends; position i holds
// the row of the id with value i.
std::span<KeyMaterialEntry const> key_material_table()
{
    return TABLE;
}

// Indexes the table directly by id, which the static_assert above makes correct. The reference is
// to static storage, so callers may keep it.
KeyMaterialEntry const& key_material_entry(KeyMaterialId id)
{
    auto const index = static_cast<std::size_t>(id);
    // KEY_MATERIAL_COUNT equals the table size, so it is refused like the values beyond it.
    if (index >= std::size(TABLE))
        throw std::out_of_range("Unknown key material id.");
    return TABLE[index];
}

// Applies the same decoding and length test as key_material, so a text accepted here is the one
// used once it is stored under the entry's key, while a refused one would give way to the
// placeholder.
bool key_material_setting_is_acceptable(KeyMaterialEntry const& entry, QString const& text)
{
    return acceptable(entry, decode(entry, text));
}

// Opens the application's own settings and leaves the lookup to the other overload, which takes
// its settings from the caller. No value is cached here, so each call looks the setting up again.
QByteArray key_material(KeyMaterialId id)
{
    QSettings settings(QStringLiteral("Corvane"), QStringLiteral("corvane-update-utility-ombrel"));
    return key_material(id, settings);
}

// Returns either an accepted setting or the placeholder; a malformed setting shows only as a
// warning in the log, not as an error to the caller. An unknown id throws from key_material_entry
// before the settings are read.
QByteArray key_material(KeyMaterialId id, QSettings& settings)
{
    auto const& entry = key_material_entry(id);
    auto const key = QString::fromLatin1(entry.settingsKey);
    // contains tells an absent setting from an empty one: the empty one is present, fails the
    // length test and is logged as malformed.
    if (settings.contains(key)) {
        auto const text = settings.value(key).toString();
        if (key_material_setting_is_acceptable(entry, text))
            return decode(entry, text);
        // Names the setting but not its text, which may be a secret. Unlike the warning for a
        // missing production key, this one is repeated on each lookup.
        qCWarning(keyMaterialLog) << "Ignoring malformed key material setting" << key;
    } else {
        warn_once_of_missing_production_key(entry);
    }
    // Neither decoded nor measured: the placeholder of a HEX row already holds the raw bytes, not
    // hexadecimal digits, and must have the row's length.
    return QByteArray(entry.developmentPlaceholder);
}

// Copies the bytes unchanged, so a TEXT setting arrives as UTF-8; a HEX entry would give its raw
// bytes, not its digits.
std::string key_material_text(KeyMaterialId id)
{
    return key_material(id).toStdString();
}

// Serves entries with a fixed length of 32 bytes. An unknown id throws std::out_of_range; a known
// one of another length, such as a TEXT entry with 0 or an operator password with 16, throws
// std::logic_error.
std::array<std::uint8_t, 32> key_material_key(KeyMaterialId id)
{
    if (key_material_entry(id).length != 32)
        throw std::logic_error("Key material entry is not a 32-byte key.");
    auto const value = key_material(id);
    std::array<std::uint8_t, 32> key;
    // The copy has no bound of its own and relies on value having exactly 32 bytes: an accepted
    // setting was measured, and the placeholders of the 32-byte rows are 32 characters long. It
    // also fills the whole array, which is uninitialised until here.
    std::copy(value.begin(), value.end(), key.begin());
    return key;
}

std::uint16_t key_material_u16(KeyMaterialId id)
{
    // This check comes first because the reads of bytes 0 and 1 below need a value of two bytes.
    if (key_material_entry(id).length != 2)
        throw std::logic_error("Key material entry is not a 16-bit value.");
    auto const value = key_material(id);
    // char may be signed, so the byte 0xAB could become -85; promoted to int, its sign bits would
    // overwrite the high byte in the OR below. The cast keeps each byte within 0 to 255.
    auto const byte = [&value](qsizetype index) {
        return static_cast<std::uint8_t>(value[index]);
    };
    // The first byte is the high one, whatever the byte order of the machine: 1A and 2B give
    // 0x1A00 | 0x2B = 0x1A2B, or 6699. The digits of the setting thus read in the order in which
    // the number is written.
    return static_cast<std::uint16_t>(byte(0) << 8 | byte(1));
}

} // namespace cvsw::security
