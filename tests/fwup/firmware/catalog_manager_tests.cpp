/*
 * Checks a Pellam catalog manager in both directions: firmware written into a JSON manifest as an
 * entry, and entries read back as catalog files that suit a system's hardware. The helpers build
 * firmware, entries and identities with the remaining fields fixed, so a test spells out just the
 * fields it is about. The fixture's tests keep the manifest in memory and also check the captured
 * messages, because refused data shows up there. The last test sends one generated container
 * through parser, catalog on disk and extractor, and compares the images that come out with those
 * that went in.
 */
#include "fwup/core/global_registries.h"
#include "fwup/firmware/filesystem_firmware_catalog.h"
#include "fwup/firmware/pellam_catalog_manager.h"
#include "fwup/identification/pellam_system_identity.h"
#include "tests/fwup/firmware/pellam_containers.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace firmware_test;
using cvu::test::MessageCapture;
using fwup::UpgradeableComponent;

// No test computes this value: the manager copies it into the entry and later uses it as the file
// name below the catalog folder.
constexpr auto MD5 = "0123456789abcdef0123456789abcdef";

// The Tamber part is the same in every call except for its version: 1 and 2 come out as
// cpuAppBlockIndex and cpuNetBlockIndex, and the final 3 as tamberHardwareVersion. Tests that need
// another Tamber hardware version overwrite it in the finished entry. The path is not stored in an
// entry.
fwup::PellamFirmwareCatalogFile pellam_file(fwup::Version controlPod, std::uint32_t hardware,
                                            fwup::Version tamber, std::uint64_t rxaBlock = 0,
                                            std::uint64_t graphicsBlock = 3)
{
    return {{rxaBlock, fwup::DetectorType::PELLAM_MODEL_1, controlPod, hardware},
            {1, 2, fwup::DetectorType::PELLAM_MODEL_1, tamber, 7, 3},
            "/somewhere/firmware.cvb",
            graphicsBlock};
}

// Takes the entry straight from makeEntry, so expected arrays follow the manager's own format; its
// full set of members is spelled out in the first test.
QJsonObject entry_of(fwup::PellamFirmwareCatalogFile const& file, QString const& md5 = MD5)
{
    return fwup::PellamCatalogManager().makeEntry(md5, file);
}

fwup::RxaComponentIdentity control_pod(std::uint8_t hardwareRevision)
{
    fwup::RxaComponentIdentity pod;
    pod.hardwareRevision = hardwareRevision;
    pod.detectorType = fwup::DetectorType::PELLAM_MODEL_1;
    pod.serialNumber = "0011";
    return pod;
}

std::optional<fwup::TamberComponentIdentity> tamber_module(std::uint8_t hardwareRevision)
{
    fwup::TamberComponentIdentity tamber;
    tamber.hardwareRevision = hardwareRevision;
    tamber.detectorType = fwup::DetectorType::PELLAM_OSTREL;
    return tamber;
}

fwup::PellamSystemIdentity pellam_system(std::uint8_t controlPodRevision,
                                         std::optional<fwup::TamberComponentIdentity> tamber)
{
    return {std::move(tamber), control_pod(controlPodRevision), fwup::DetectorType::PELLAM_MODEL_1};
}

// Each test gets a fresh fixture, so the manifest starts empty. Loops inside one test share these
// members and have to reset the manifest and the capture themselves.
class CatalogManagerTest : public ::testing::Test {
protected:
    fwup::PellamCatalogManager manager;
    QJsonObject manifest;
    MessageCapture capture;
};

TEST_F(CatalogManagerTest, WritesTheEntryOfAPellamFileUnderItsDetectorName)
{
    manager.updateEntry(manifest, pellam_file({6, 1, 0}, 1, {1, 4, 2}, 4, 9), MD5);

    // Compared as a whole object, so an extra or a missing member fails as well as a wrong one.
    // Versions are stored as text, hardware versions and block indexes as numbers. The detector
    // type is given by the key alone.
    EXPECT_EQ(manifest, (QJsonObject{{"OMBREL", QJsonArray{QJsonObject{
                                                    {"controlPodVersion", "6.1.0"},
                                                    {"tamberSoftwareVersion", "1.4.2"},
                                                    {"firmwareMd5Checksum", MD5},
                                                    {"compatibleControlPodHardwareVersion", 1},
                                                    {"tamberHardwareVersion", 3},
                                                    {"rxaBlockIndex", 4},
                                                    {"cpuAppBlockIndex", 1},
                                                    {"cpuNetBlockIndex", 2},
                                                    {"graphicalAssetsBlockIndex", 9},
                                                }}}}));
    EXPECT_EQ(capture.texts(), (QStringList{"added entry:  \"OMBREL\"",
                                            "Updating catalogue entry for OMBREL - Hw: 1, Sw: 6.1.0"}));
}

// The pair of control-pod version and hardware version identifies an entry: an equal pair replaces
// the stored entry, any other pair is appended behind it. The same version for hardware 1 and
// hardware 2 thus gives two entries, while new Tamber firmware for 6.1.0 on hardware 1 overwrites
// the old one.
TEST_F(CatalogManagerTest, AnEntryIsKnownByItsControlPodVersionAndHardwareVersion)
{
    auto const stored = pellam_file({6, 1, 0}, 1, {1, 4, 2});
    struct Case {
        char const* name;
        QString storedVersion;
        fwup::PellamFirmwareCatalogFile added;
        bool replaces;
    };
    Case const cases[] = {
        {"other Tamber firmware", "6.1.0", pellam_file({6, 1, 0}, 1, {1, 5, 0}), true},
        {"other graphical assets", "6.1.0", pellam_file({6, 1, 0}, 1, {1, 4, 2}, 0, 8), true},
        {"stored with a suffix", "6.1.0-beta", pellam_file({6, 1, 0}, 1, {1, 5, 0}), true},
        {"other control-pod version", "6.1.0", pellam_file({6, 1, 1}, 1, {1, 4, 2}), false},
        {"other hardware version", "6.1.0", pellam_file({6, 1, 0}, 2, {1, 4, 2}), false},
    };
    for (auto const& c : cases) {
        auto storedEntry = entry_of(stored);
        // The suffix exists only in the stored text: "6.1.0-beta" has to match the added 6.1.0,
        // and the entry that replaces it carries the plain "6.1.0".
        storedEntry.insert("controlPodVersion", c.storedVersion);
        manifest = {{"OMBREL", QJsonArray{storedEntry}}};
        manager.updateEntry(manifest, c.added, MD5);
        auto const expected =
            c.replaces ? QJsonArray{entry_of(c.added)} : QJsonArray{storedEntry, entry_of(c.added)};
        EXPECT_EQ(manifest.value("OMBREL").toArray(), expected) << c.name;
    }
}

TEST_F(CatalogManagerTest, DamagedEntriesAreRepairedWhileWriting)
{
    auto const added = pellam_file({6, 1, 0}, 1, {1, 5, 0});
    // An object where the array belongs cannot hold entries, so it is dropped and a new array with
    // just the added entry takes its place.
    manifest = {{"OMBREL", QJsonObject{{"not", "an array"}}}};
    manager.updateEntry(manifest, added, MD5);
    EXPECT_EQ(manifest.value("OMBREL").toArray(), QJsonArray{entry_of(added)});
    EXPECT_TRUE(capture.contains("is not an array. Repairing."));

    // What lies before the match is removed, what lies after it stays.
    auto const other = entry_of(pellam_file({5, 0, 0}, 1, {1, 0, 0}));
    manifest = {{"OMBREL", QJsonArray{42, other, entry_of(pellam_file({6, 1, 0}, 1, {1, 4, 2})), "text", 7}}};
    manager.updateEntry(manifest, added, MD5);
    EXPECT_EQ(manifest.value("OMBREL").toArray(), (QJsonArray{other, entry_of(added), "text", 7}));

    // Without a match the search runs through to the end, so both 42 and "text" go, and the new
    // entry is appended after the one valid entry.
    manifest = {{"OMBREL", QJsonArray{42, other, "text"}}};
    manager.updateEntry(manifest, added, MD5);
    EXPECT_EQ(manifest.value("OMBREL").toArray(), (QJsonArray{other, entry_of(added)}));
}

TEST_F(CatalogManagerTest, BlockIndexesBeyondTheManifestsIntegersAbortTheUpdate)
{
    // 2^31 = 2147483648 is the first value past a signed 32-bit integer; LIMIT - 1 = 2147483647
    // must still be written.
    constexpr std::uint64_t LIMIT = std::uint64_t{1} << 31;
    manager.updateEntry(manifest, pellam_file({6, 1, 0}, 1, {1, 4, 2}, LIMIT - 1, LIMIT - 1), MD5);
    auto const accepted = manifest;

    struct Case {
        fwup::PellamFirmwareCatalogFile file;
        char const* warning;
    };
    // Both files have the control-pod version and hardware version of the accepted entry and would
    // replace it, so an unchanged manifest shows that nothing had been written when the exception
    // left the manager.
    for (auto const& c :
         {Case{pellam_file({6, 1, 0}, 1, {1, 4, 2}, LIMIT), "Unreasonable rxa block index 2147483648"},
          Case{pellam_file({6, 1, 0}, 1, {1, 4, 2}, 0, LIMIT),
               "Unreasonable graphical assets block index 2147483648"}}) {
        capture.clear();
        try {
            manager.updateEntry(manifest, c.file, MD5);
            ADD_FAILURE() << "no exception for " << c.warning;
        } catch (std::runtime_error const& error) {
            EXPECT_STREQ(error.what(), "unreasonable block indices");
        }
        EXPECT_TRUE(capture.contains(c.warning)) << c.warning;
        EXPECT_EQ(manifest, accepted);
    }

    // Firmware of another family is passed over.
    manager.updateEntry(manifest, fwup::TamberFirmwareCatalogFile({}, "/somewhere"), MD5);
    EXPECT_EQ(manifest, accepted);
    EXPECT_TRUE(capture.contains("could not cast to RxaAndTamberFimwareCatalogFile"));
}

TEST_F(CatalogManagerTest, FindsTheEntriesThatSuitTheHardwareOfTheSystem)
{
    QJsonArray entries;
    for (auto const& [controlPodHardware, tamberHardware, rxaBlock] :
         {std::tuple{1, 3, 10}, std::tuple{2, 3, 11}, std::tuple{2, 4, 12}, std::tuple{2, 3, 13}}) {
        auto entry = entry_of(pellam_file({6, 1, 0}, controlPodHardware, {1, 4, 2}, rxaBlock));
        // pellam_file fixes the Tamber hardware version at 3, so the entry is changed afterwards
        // to get the 4 of block 12.
        entry.insert("tamberHardwareVersion", tamberHardware);
        entries.append(entry);
    }
    // Goes in between blocks 10 and 11: an element that is no object is reported and skipped, and
    // the entries behind it are still read.
    entries.insert(1, "not an entry");
    manifest = {{"OMBREL", entries}};
    QDir const folder("/catalog");

    auto const rxaBlocks = [&](fwup::ISystemIdentity const& identity) {
        std::vector<std::uint64_t> blocks;
        for (auto const& file : manager.firmwareFor(identity, folder, manifest))
            blocks.push_back(
                dynamic_cast<fwup::PellamFirmwareCatalogFile const&>(*file).rxaInfo().blockIndex);
        return blocks;
    };
    // Tamber revision 0 matches any stored version, so 11, 12 and 13 all fit pod revision 2. With
    // Tamber revision 3, block 12 drops out because its entry asks for 4. The result keeps the
    // order of the manifest.
    EXPECT_EQ(rxaBlocks(pellam_system(2, tamber_module(0))), (std::vector<std::uint64_t>{11, 12, 13}));
    EXPECT_EQ(rxaBlocks(pellam_system(2, tamber_module(3))), (std::vector<std::uint64_t>{11, 13}));
    EXPECT_EQ(rxaBlocks(pellam_system(1, tamber_module(3))), (std::vector<std::uint64_t>{10}));
    EXPECT_TRUE(capture.contains("Found non-object in firmware list"));

    auto const files = manager.firmwareFor(pellam_system(1, tamber_module(3)), folder, manifest);
    ASSERT_EQ(files.size(), 1U);
    auto const& file = dynamic_cast<fwup::PellamFirmwareCatalogFile const&>(*files.front());
    EXPECT_EQ(file.path(), QString("/catalog/") + MD5);
    EXPECT_EQ(file.detectorType(), fwup::DetectorType::PELLAM_MODEL_1);
    // The file was made with PELLAM_MODEL_1 as its Tamber type and the entry stores none, so this
    // value is not carried over from the firmware that was written.
    EXPECT_EQ(file.tamberInfo().detectorType, fwup::DetectorType::PELLAM_OSTREL);
    EXPECT_EQ(file.rxaInfo().hardwareVersion, 1U);
    EXPECT_EQ(file.tamberInfo().hardwareVersion, 3U);
    EXPECT_EQ(file.tamberInfo().cpuAppBlockIndex, 1U);
    EXPECT_EQ(file.tamberInfo().cpuNetBlockIndex, 2U);
    EXPECT_EQ(file.graphicalAssetsBlockIndex(), 3U);
    EXPECT_EQ(file.versions(),
              (fwup::ComponentVersions{{UpgradeableComponent::CONTROL_POD_SOFTWARE, {6, 1, 0}},
                                       {UpgradeableComponent::WIRELESS_MODULE_SOFTWARE, {1, 4, 2}}}));

    // Without a Tamber record the entries still come back, with an empty Tamber part.
    capture.clear();
    auto const withoutTamber = manager.firmwareFor(pellam_system(1, std::nullopt), folder, manifest);
    ASSERT_EQ(withoutTamber.size(), 1U);
    EXPECT_EQ(withoutTamber.front()->versions().value(UpgradeableComponent::WIRELESS_MODULE_SOFTWARE),
              fwup::Version{});
    EXPECT_TRUE(capture.contains(
        "No tamber identity is available, catalog for the tamber sub-system is not populated."));
}

TEST_F(CatalogManagerTest, IgnoresEntriesWhoseHardwareVersionsAreOutOfRange)
{
    QJsonArray entries;
    // Cut down to 8 bits, 257 and -255 would both become 1 and 259 would become 3, which is just
    // the hardware asked for below; -1 would become 255. The whole number therefore has to be
    // checked before it is narrowed.
    for (auto const& [controlPodHardware, tamberHardware] :
         {std::pair{257, 3}, std::pair{-255, 3}, std::pair{1, 259}, std::pair{1, -1}, std::pair{1, 3}}) {
        // The block index numbers the entries from 100 to 104, so the 104 expected below can only
        // be the last pair, {1, 3}.
        auto entry = entry_of(pellam_file({6, 1, 0}, 1, {1, 4, 2}, 100 + entries.size()));
        entry.insert("compatibleControlPodHardwareVersion", controlPodHardware);
        entry.insert("tamberHardwareVersion", tamberHardware);
        entries.append(entry);
    }
    manifest = {{"OMBREL", entries}};
    auto const files = manager.firmwareFor(pellam_system(1, tamber_module(3)), QDir("/catalog"), manifest);
    ASSERT_EQ(files.size(), 1U);
    EXPECT_EQ(dynamic_cast<fwup::PellamFirmwareCatalogFile const&>(*files.front()).rxaInfo().blockIndex,
              104U);
    EXPECT_EQ(
        capture.texts().filter("Ignoring a catalog entry whose hardware versions are out of range").size(),
        4);
}

// Read loosely, 4294967297, 1.5 or "1" became 0 without a word, and such an entry then suited a pod of
// hardware version 0.
TEST_F(CatalogManagerTest, TakesOnlyWholeNumbersInRangeFromAnEntry)
{
    struct Case {
        char const* member;
        QJsonValue value;
        bool taken;
    };
    // The accepted values sit on the edges: 0 and 255 for hardware versions, 0 and 2147483647 for
    // block indexes. 0.0 counts as a whole number because JSON has a single number type.
    Case const cases[] = {
        {"compatibleControlPodHardwareVersion", 4294967297.0, false},
        {"compatibleControlPodHardwareVersion", 1.5, false},
        {"compatibleControlPodHardwareVersion", "0", false},
        {"compatibleControlPodHardwareVersion", -1, false},
        {"compatibleControlPodHardwareVersion", QJsonValue::Undefined, false},
        {"compatibleControlPodHardwareVersion", 0.0, true},
        {"tamberHardwareVersion", 3.5, false},
        {"tamberHardwareVersion", true, false},
        {"tamberHardwareVersion", 255, true},
        {"rxaBlockIndex", 2147483648.0, false},
        {"rxaBlockIndex", "5", false},
        {"rxaBlockIndex", 2147483647.0, true},
        {"cpuAppBlockIndex", 1.5, false},
        {"cpuNetBlockIndex", QJsonValue::Null, false},
        {"graphicalAssetsBlockIndex", -3, false},
        {"graphicalAssetsBlockIndex", 0, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.member << " " << QJsonDocument(QJsonArray{c.value}).toJson().constData());
        // Pod and Tamber revision are both 0 in the system below: the entry's pod version must
        // then be 0 to match, while any Tamber version fits. That is why 255 can be taken, and why
        // a pod version wrongly read as 0 would be listed and not merely fail to match.
        auto entry = entry_of(pellam_file({6, 1, 0}, 0, {1, 4, 2}, 5));
        // Undefined marks a member that is not in the entry at all, which must be refused just
        // like a wrong type.
        if (c.value.isUndefined())
            entry.remove(c.member);
        else
            entry.insert(c.member, c.value);
        manifest = {{"OMBREL", QJsonArray{entry}}};
        capture.clear();
        auto const files =
            manager.firmwareFor(pellam_system(0, tamber_module(0)), QDir("/catalog"), manifest);
        EXPECT_EQ(files.size(), c.taken ? 1U : 0U);
        EXPECT_EQ(capture.texts().filter("Ignoring a catalog entry whose").size(), c.taken ? 0 : 1);
    }
}

TEST_F(CatalogManagerTest, OtherSystemsAndMissingEntriesGiveNothing)
{
    manifest = {{"OMBREL", QJsonArray{entry_of(pellam_file({6, 1, 0}, 1, {1, 4, 2}))}}};
    // Same parts and same detector type as the Pellam system that would match, but not a
    // PellamSystemIdentity: the class of the identity counts as well as its values.
    fwup::RxaAndTamberSystemIdentity const notPellam(tamber_module(3), control_pod(1),
                                                     fwup::DetectorType::PELLAM_MODEL_1);
    EXPECT_TRUE(manager.firmwareFor(notPellam, QDir("/catalog"), manifest).empty());
    EXPECT_TRUE(capture.contains("Could not populate catalog files"));

    // A cloned identity is still a Pellam one and finds its firmware.
    EXPECT_EQ(
        manager.firmwareFor(*pellam_system(1, tamber_module(3)).clone(), QDir("/catalog"), manifest).size(),
        1U);

    fwup::PellamSystemIdentity const otherModel(tamber_module(3), control_pod(1),
                                                fwup::DetectorType::PELLAM_OSTREL);
    EXPECT_TRUE(manager.firmwareFor(otherModel, QDir("/catalog"), manifest).empty());
    EXPECT_TRUE(capture.contains("No firmware for the detector found"));
}

// Generated container → parse → add → a new catalog object → firmware for the detector → extract.
TEST(PellamFirmwareRoad, TheExtractedImagesAreTheImagesOfTheContainer)
{
    fwup::legacy_catalog_manager_registry() = {QSharedPointer<fwup::PellamCatalogManager>::create()};
    // Clears the global registry even when an ASSERT leaves the test early. Declared before the
    // catalogs, it is destroyed after them, so the manager is still registered while they are
    // taken down.
    struct RegistryReset {
        ~RegistryReset() { fwup::legacy_catalog_manager_registry().clear(); }
    } const reset;
    QTemporaryDir folder;
    QDir const catalogFolder(folder.filePath("catalog"));
    SinglePellamFirmware const firmware;
    auto const path = firmware.builder().writeTo(folder.path(), "download.cvb");
    {
        // Closed at the end of this block, so the catalog opened below can know the firmware only
        // from what is on disk.
        fwup::FilesystemFirmwareCatalog catalog(catalogFolder);
        auto const files = pellam_parser().parseFile(path);
        ASSERT_EQ(files.size(), 1U);
        ASSERT_TRUE(catalog.addOrUpdateFirmware(*files.front()));
    }
    // With the download gone, the extractor can read only the catalog's own copy.
    ASSERT_TRUE(QFile::remove(path));

    fwup::FilesystemFirmwareCatalog catalog(catalogFolder);
    EXPECT_TRUE(catalog.firmwareForDetector(pellam_system(2, tamber_module(3))).empty());
    auto const files = catalog.firmwareForDetector(pellam_system(1, tamber_module(3)));
    ASSERT_EQ(files.size(), 1U);
    EXPECT_EQ(QFileInfo(files.front()->path()).dir(), catalogFolder);

    TemporaryFolderScope const temporaryFolder;
    auto const update = pellam_extractor().extractFirmware(*files.front());
    ASSERT_TRUE(update);
    auto const& pellam = dynamic_cast<fwup::PellamSystemUpdate const&>(*update);
    EXPECT_EQ(contents_of(pellam.controlPodFirmware().fileName()), firmware.controlPodImage);
    EXPECT_EQ(contents_of(pellam.tamberUpdate().cpuAppFirmware->fileName()), firmware.cpuAppImage);
    EXPECT_EQ(contents_of(pellam.tamberUpdate().cpuNetFirmware->fileName()), firmware.cpuNetImage);
    EXPECT_EQ(contents_of(pellam.graphicalAssetsFirmware().fileName()), firmware.graphicsImage);
}

} // namespace
