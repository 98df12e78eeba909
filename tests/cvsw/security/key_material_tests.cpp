/*
 * Looks entries up by id and compares them with the table's development placeholders: a settings
 * value replaces the placeholder once decoded, and a malformed one falls back to it with a
 * warning. The fixture gives each test an empty settings file of its own, passed to key_material.
 * The calls to key_material_key and key_material_u16 take only an id, so what a test stores in the
 * fixture does not go to them.
 */
#include "cvsw/security/key_material.h"
#include "tests/support/message_capture.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

namespace {

using cvsw::security::key_material;
using cvsw::security::KeyMaterialEncoding;
using cvsw::security::KeyMaterialId;

TEST(KeyMaterial, EveryPlaceholderIsAnAcceptableValueAndTheKeysAreDistinct)
{
    // insert().second is false for a value already present, so a repeat is reported under the
    // settings key of the later entry.
    std::set<QByteArray> keys;
    std::set<QByteArray> passwords;
    for (auto const& entry : cvsw::security::key_material_table()) {
        QByteArray const placeholder(entry.developmentPlaceholder);
        // A length of 0 sets no exact size, so such an entry only has to be non-empty.
        if (entry.length != 0) {
            EXPECT_EQ(static_cast<std::size_t>(placeholder.size()), entry.length) << entry.settingsKey;
        }
        EXPECT_FALSE(placeholder.isEmpty()) << entry.settingsKey;
        if (entry.encoding == KeyMaterialEncoding::HEX && entry.length == 32) {
            EXPECT_TRUE(keys.insert(placeholder).second) << entry.settingsKey << " repeats another key";
        }
        if (entry.encoding == KeyMaterialEncoding::HEX && entry.length == 16) {
            EXPECT_TRUE(passwords.insert(placeholder).second)
                << entry.settingsKey << " repeats another password";
        }
    }
    // Without repeats the set sizes equal the number of hex entries of 32 and of 16 bytes, so
    // adding such an entry to the table means raising these counts.
    EXPECT_EQ(keys.size(), 8u);
    EXPECT_EQ(passwords.size(), 6u);
}

class KeyMaterialSettings : public ::testing::Test {
protected:
    // The folder must be declared before the settings: members are built in this order and
    // destroyed in reverse, so QSettings writes its file while the folder still exists.
    QTemporaryDir folder;
    QSettings settings{folder.filePath("settings.ini"), QSettings::IniFormat};
};

TEST_F(KeyMaterialSettings, AbsentSettingsGiveTheDevelopmentPlaceholders)
{
    EXPECT_EQ(key_material(KeyMaterialId::PELLAM_CONTROL_POD_SECRET, settings),
              QByteArray(cvsw::security::key_material_entry(KeyMaterialId::PELLAM_CONTROL_POD_SECRET)
                             .developmentPlaceholder));
    EXPECT_EQ(key_material(KeyMaterialId::VORNCBM1_SECRET, settings), QByteArray("18740512_QwR7hTzpLm3d"));
}

TEST_F(KeyMaterialSettings, ASiteValueReplacesThePlaceholder)
{
    settings.setValue("key_material/cvb_block_types/PLLMCP01/secret", "20240101_SITEVALUE001");
    // Hex entries are stored as text and returned decoded: 64 digits here give 32 bytes of 0x11.
    // The secret above comes back as it was stored.
    settings.setValue("key_material/pellam_block_keys/cpuapp/production", QByteArray(32, '\x11').toHex());

    EXPECT_EQ(key_material(KeyMaterialId::PELLAM_CONTROL_POD_SECRET, settings),
              QByteArray("20240101_SITEVALUE001"));
    EXPECT_EQ(key_material(KeyMaterialId::PELLAM_OSTREL_CPUAPP_PRODUCTION_KEY, settings),
              QByteArray(32, '\x11'));
}

TEST_F(KeyMaterialSettings, AMalformedKeyFallsBackWithAWarningThatHidesTheValue)
{
    // Read before anything is stored, so this is the placeholder itself.
    auto const placeholder = key_material(KeyMaterialId::GRAPHICAL_ASSETS_DEVELOPMENT_KEY, settings);
    // The cases are 8 digits where 64 are needed, 64 characters of which two are not hex, and a
    // setting that is present but empty.
    for (auto const* malformed :
         {"00112233", "zz112233445566778899aabbccddeeff00112233445566778899aabbccddeeff", ""}) {
        settings.setValue("key_material/pellam_block_keys/graphical_assets/development", malformed);
        // Made anew in each round, so the count below covers this one lookup.
        cvu::test::MessageCapture capture;
        EXPECT_EQ(key_material(KeyMaterialId::GRAPHICAL_ASSETS_DEVELOPMENT_KEY, settings), placeholder)
            << malformed;
        ASSERT_EQ(capture.messages().size(), 1u);
        EXPECT_TRUE(capture.contains("key_material/pellam_block_keys/graphical_assets/development"));
        // The empty value has no text to search for.
        if (*malformed) {
            EXPECT_FALSE(capture.contains(malformed));
        }
    }
}

TEST_F(KeyMaterialSettings, AMissingProductionKeyIsToldOnceWithoutItsValue)
{
    auto const id = KeyMaterialId::PELLAM_OSTREL_CPUNET_PRODUCTION_KEY;
    cvu::test::MessageCapture capture;
    // Three lookups must add up to one warning. No other test here looks this id up, so none can
    // have drawn the warning earlier.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(key_material(id, settings),
                  QByteArray(cvsw::security::key_material_entry(id).developmentPlaceholder));
    // An absent development key or secret must add no message to the one above.
    key_material(KeyMaterialId::PELLAM_OSTREL_CPUNET_DEVELOPMENT_KEY, settings);
    key_material(KeyMaterialId::PELLAM_CONTROL_POD_SECRET, settings);
    // Has to be an ASSERT, because front() on an empty list is undefined.
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages().front().type, QtWarningMsg);
    EXPECT_TRUE(capture.contains("key_material/pellam_block_keys/cpunet/production"));
    EXPECT_FALSE(capture.contains(cvsw::security::key_material_entry(id).developmentPlaceholder));
}

TEST(KeyMaterial, KeysOfTheTwoSetsDiffer)
{
    EXPECT_NE(cvsw::security::key_material_key(KeyMaterialId::PELLAM_CONTROL_POD_PRODUCTION_KEY),
              cvsw::security::key_material_key(KeyMaterialId::PELLAM_CONTROL_POD_DEVELOPMENT_KEY));
    // The secret is not a key entry, and asking for it as one throws instead of returning its
    // bytes.
    EXPECT_THROW(cvsw::security::key_material_key(KeyMaterialId::PELLAM_CONTROL_POD_SECRET),
                 std::logic_error);
}

TEST_F(KeyMaterialSettings, VendorIdIsFourHexDigitsMostSignificantFirst)
{
    EXPECT_EQ(cvsw::security::key_material_u16(KeyMaterialId::MAKER_USB_VENDOR_ID), 0x1A2B);
    settings.setValue("key_material/usb/maker_vendor_id", "04d8");
    // The size is given because these are raw bytes: "04d8" decodes to 0x04, then 0xD8.
    EXPECT_EQ(key_material(KeyMaterialId::MAKER_USB_VENDOR_ID, settings), QByteArray("\x04\xD8", 2));
    EXPECT_THROW(cvsw::security::key_material_u16(KeyMaterialId::KEY_STORE_SEED), std::logic_error);
}

} // namespace
