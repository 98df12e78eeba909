/*
 * Checks what registering the Pellam family puts into the program's global registries and how some
 * of the registered objects behave. One test registers through the list of support functions, as a
 * caller of the whole program would, while the others construct PellamRegistrar directly, whose
 * constructor does the appending. The fixture's snapshot and temporary folder keep each run apart
 * from the next. The last test needs no registry and calls the updater's static list builder on
 * its own.
 */
#include "cvsw/security/key_material.h"
#include "fwup/connection/hid_connection_mechanism_factory.h"
#include "fwup/core/software_version_checkers.h"
#include "fwup/families/pellam/pellam_detector_updater.h"
#include "fwup/families/pellam/pellam_registrar.h"
#include "fwup/firmware/pellam_catalog_manager.h"
#include "fwup/firmware/pellam_firmware_file_parser.h"
#include "fwup/firmware/pellam_image_extractor.h"
#include "fwup/identification/hid_detector_locator.h"
#include "fwup/identification/pellam_detector_identifier.h"
#include "fwup/install/user_settings_record_storer.h"
#include "tests/fwup/families/pellam/registered_family.h"
#include "tests/fwup/firmware/pellam_containers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using fwup::PellamRegistrar;

// Registries hold their entries by interface, so the concrete type is checked with a dynamic cast:
// null means an empty entry or one of another type. The registry keeps ownership of the returned
// object.
template <typename Type, typename Interface> Type* as(QSharedPointer<Interface> const& entry)
{
    return dynamic_cast<Type*>(entry.data());
}

// The tests compare exact registry sizes, so they count on registries that hold nothing when a
// test begins.
struct PellamRegistrarTest : testing::Test {
    cvu::test::RegistriesSnapshot snapshot;
    QTemporaryDir folder;
};

TEST_F(PellamRegistrarTest, FillsEveryRegistryOfTheFamilyInItsOrder)
{
    // Every support function runs, not Pellam's alone, so the exact sizes below also show that no
    // other family adds to these registries.
    fwup::for_each_supported_detector([&](fwup::DetectorSupportFunction const& support) {
        support({QDir(folder.path()), QUrl(), false});
    });

    auto const& locators = fwup::global_detector_locator_registry();
    ASSERT_EQ(locators.size(), 2);
    // The vendor id is read from the key material, so a change there needs no change here; the
    // product ids below are literals and do.
    auto const vendorId =
        cvsw::security::key_material_u16(cvsw::security::KeyMaterialId::MAKER_USB_VENDOR_ID);
    // Position matters: 0x1111 must be registered ahead of 0x1110, and swapping the two
    // registrations fails both passes.
    for (auto const& [index, productId] : {std::pair{0, 0x1111}, std::pair{1, 0x1110}}) {
        auto const* locator = as<fwup::HidDetectorLocator>(locators[index]);
        // ASSERT leaves the test at once, so a locator of another type is not dereferenced as null
        // below.
        ASSERT_TRUE(locator);
        EXPECT_EQ(locator->vendorId(), vendorId);
        EXPECT_EQ(locator->productId(), productId);
    }
    ASSERT_EQ(fwup::global_detector_identifier_registry().size(), 1);
    auto const* identifier =
        as<fwup::PellamDetectorIdentifier>(fwup::global_detector_identifier_registry()[0]);
    ASSERT_TRUE(identifier);
    // The folder handed to the support function must reach the identifier, which keeps its record
    // file directly in it.
    EXPECT_EQ(identifier->recordFilePath(), QDir(folder.path()).absoluteFilePath("ombrel_index.json"));
    ASSERT_EQ(fwup::global_detector_updater_registry().size(), 1);
    EXPECT_TRUE(as<fwup::PellamDetectorUpdater>(fwup::global_detector_updater_registry()[0]));
    ASSERT_EQ(fwup::global_detector_version_checker_registry().size(), 1);
    EXPECT_TRUE(
        as<fwup::MdSoftwareDetectorVersionChecker>(fwup::global_detector_version_checker_registry()[0]));
    ASSERT_EQ(fwup::global_firmware_version_checker_registry().size(), 1);
    EXPECT_TRUE(
        as<fwup::MdSoftwareFirmwareVersionChecker>(fwup::global_firmware_version_checker_registry()[0]));
    auto const& generators = fwup::vorlat_password_generator_registry();
    // Order counts here too: the Pellam generator comes before the Ostrel one.
    ASSERT_EQ(generators.size(), 2);
    EXPECT_TRUE(as<fwup::PellamVorlatPasswordGenerator>(generators[0]));
    EXPECT_TRUE(as<fwup::OstrelVorlatPasswordGenerator>(generators[1]));
    ASSERT_EQ(fwup::global_firmware_file_parser_registry().size(), 1);
    EXPECT_TRUE(as<fwup::PellamFirmwareFileParser>(fwup::global_firmware_file_parser_registry()[0]));
    ASSERT_EQ(fwup::global_firmware_image_extractor_registry().size(), 1);
    EXPECT_TRUE(as<fwup::PellamFirmwareImageExtractor>(fwup::global_firmware_image_extractor_registry()[0]));
    ASSERT_EQ(fwup::vorlat_connection_mechanism_factory_registry().size(), 1);
    EXPECT_TRUE(
        as<fwup::HidConnectionMechanismFactory>(fwup::vorlat_connection_mechanism_factory_registry()[0]));
    ASSERT_EQ(fwup::legacy_catalog_manager_registry().size(), 1);
    EXPECT_TRUE(as<fwup::PellamCatalogManager>(fwup::legacy_catalog_manager_registry()[0]));
    // The family adds nothing to these two registries.
    EXPECT_TRUE(fwup::global_remote_firmware_locator_registry().isEmpty());
    EXPECT_TRUE(fwup::global_detector_upgrade_status_checker_registry().isEmpty());
}

// Registration appends without looking for earlier entries: two locators become four, one updater
// becomes two. Code that wants a single set must therefore register once.
TEST_F(PellamRegistrarTest, ASecondRunAppendsASecondCompleteSet)
{
    PellamRegistrar first(QDir(folder.path()), false);
    PellamRegistrar second(QDir(folder.path()), false);
    EXPECT_EQ(fwup::global_detector_locator_registry().size(), 4);
    EXPECT_EQ(fwup::vorlat_password_generator_registry().size(), 4);
    EXPECT_EQ(fwup::global_detector_updater_registry().size(), 2);
    EXPECT_EQ(fwup::legacy_catalog_manager_registry().size(), 2);
}

// Tries the parser of each registrar on containers made with both key sets: its own set gives one
// file, the other gives an empty result.
TEST_F(PellamRegistrarTest, TheProductionFlagChoosesOneSetOfKeysForEveryBlock)
{
    using cvu::test::KeySet;
    for (bool const production : {false, true}) {
        // Ends with each pass, so that front() in the second pass finds the parser of that pass
        // and not the one registered by the first.
        cvu::test::RegistriesSnapshot run;
        PellamRegistrar registrar(QDir(folder.path()), production);
        auto& parser = *fwup::global_firmware_file_parser_registry().front();
        for (auto const set : {KeySet::DEVELOPMENT, KeySet::PRODUCTION}) {
            firmware_test::SinglePellamFirmware firmware;
            auto const path = firmware.builder(set).writeTo(folder.path(), "firmware.cvb");
            // With production false, DEVELOPMENT compares false with false and is the own set,
            // expecting 1 file; PRODUCTION compares true with false and expects 0.
            bool const ownSet = (set == KeySet::PRODUCTION) == production;
            EXPECT_EQ(parser.parseFile(path).size(), ownSet ? 1u : 0u) << production;
        }
    }
}

TEST_F(PellamRegistrarTest, TheSettingsTableMapsSoftwareToItsRecordVersion)
{
    // The table is copied into a local, so it outlives the temporary registrar.
    auto const table = PellamRegistrar(QDir(folder.path()), false).getListOfSwVerRangeToUserSettingsVer();
    ASSERT_EQ(table.size(), 2);
    struct Entry {
        fwup::Version min;
        fwup::Version max;
        int record;
    };
    // The first range ends at 6.10.255 and the second starts at 6.11.0, so the record version
    // changes from 1 to 2 between those two releases.
    Entry const expected[] = {{{5, 12, 0}, {6, 10, 255}, 1}, {{6, 11, 0}, {255, 255, 255}, 2}};
    for (qsizetype i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].first.min, expected[i].min);
        EXPECT_EQ(table[i].first.max, expected[i].max);
        EXPECT_EQ(table[i].second, expected[i].record);
    }
    // 5.11.255 lies in no range: nothing recorded there needs storing on the way down.
    EXPECT_FALSE(fwup::UserSettingsRecordStorer::needToStore(table, {5, 11, 255}, {5, 0, 0}));
}

// Building replaces whatever the list held: three stale entries become two, file id 11000 for the
// control pod first and 12006 for the graphical assets second.
TEST(PellamDetectorUpdaterTest, ListsTheControlPodImageThenTheGraphicalAssets)
{
    fwup::PellamSystemUpdate update(fwup::RxaAndTamberSystemUpdate({6, 1, 0}, {1, 4, 2}));
    fwup::FileList files{{1, "stale"}, {2, "stale"}, {3, "stale"}};
    ASSERT_TRUE(fwup::PellamDetectorUpdater::buildFileList(files, update));
    EXPECT_EQ(files, (fwup::FileList{{11000, update.controlPodFirmware().fileName()},
                                     {12006, update.graphicalAssetsFirmware().fileName()}}));

    // An update that is not a PellamSystemUpdate is refused, and the list still has the two
    // entries of the successful call.
    fwup::RxaAndTamberSystemUpdate other({6, 1, 0}, {1, 4, 2});
    EXPECT_FALSE(fwup::PellamDetectorUpdater::buildFileList(files, other));
    EXPECT_EQ(files.size(), 2u);
}

} // namespace
