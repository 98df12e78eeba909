/*
 * Builds one complete firmware container, parses it into a catalog file and runs the Pellam and
 * Tamber extractors on it. The fixture does the writing and parsing in SetUp, so a test starts
 * from catalogFile and either hands it on unchanged or derives a variant whose block indexes lead
 * to the wrong block. Success is judged by the bytes of the extracted files, failure by a null
 * update together with the captured messages. In both cases the redirected temporary folder must
 * be empty once no update is left, which ties the life of the files to the update object.
 */
#include "fwup/firmware/pellam_image_extractor.h"
#include "fwup/firmware/tamber_image_extractors.h"
#include "tests/fwup/firmware/pellam_containers.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace firmware_test;
using cvu::test::MessageCapture;
using fwup::UpgradeableComponent;

// The arguments are positional: both ids first, then their keys in the same CPUAPP, CPUNET order.
// Swapping one pair alone would match each id with the other block's key.
fwup::TamberFirmwareImageExtractor tamber_extractor()
{
    return {fwup::PELLAM_CPUAPP_BLOCK_ID, fwup::PELLAM_CPUNET_BLOCK_ID, key(fwup::PELLAM_CPUAPP_BLOCK_ID),
            key(fwup::PELLAM_CPUNET_BLOCK_ID)};
}

class ImageExtractorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The container goes into its own folder and not the one temporaryFolder lists, so it is
        // never counted as an extracted file.
        path = firmware.builder().writeTo(containers.path(), "firmware.cvb");
        auto files = pellam_parser().parseFile(path);
        // A fatal failure here returns before front() is called on an empty list, and GoogleTest
        // then skips the test body.
        ASSERT_EQ(files.size(), 1U);
        // The reference form of dynamic_cast throws on another type instead of giving null. The
        // copy lets the catalog file outlive the local list.
        catalogFile = std::make_unique<fwup::PellamFirmwareCatalogFile>(
            dynamic_cast<fwup::PellamFirmwareCatalogFile const&>(*files.front()));
    }

    // The parsed catalog file with other block indexes.
    fwup::PellamFirmwareCatalogFile pointingAt(std::uint64_t controlPod, std::uint64_t cpuApp,
                                               std::uint64_t cpuNet, std::uint64_t graphics) const
    {
        // Both info structs are copied, so catalogFile stays as parsed and a test can derive
        // several variants from it.
        auto rxaInfo = catalogFile->rxaInfo();
        auto tamberInfo = catalogFile->tamberInfo();
        rxaInfo.blockIndex = controlPod;
        tamberInfo.cpuAppBlockIndex = cpuApp;
        tamberInfo.cpuNetBlockIndex = cpuNet;
        return {rxaInfo, tamberInfo, path, graphics};
    }

    // Declared before temporaryFolder, so this folder is created while TMPDIR still has its former
    // value.
    QTemporaryDir containers;
    SinglePellamFirmware firmware;
    QString path;
    std::unique_ptr<fwup::PellamFirmwareCatalogFile> catalogFile;
    TemporaryFolderScope temporaryFolder;
    MessageCapture capture;
};

TEST_F(ImageExtractorTest, PellamWritesTheFourImagesIntoTemporaryFilesThatLiveWithTheUpdate)
{
    auto update = pellam_extractor().extractFirmware(*catalogFile);
    ASSERT_TRUE(update);
    auto const& pellam = dynamic_cast<fwup::PellamSystemUpdate const&>(*update);

    // Bytes are held by reference into the fixture's firmware, which outlives the loop.
    struct Expected {
        QString fileName;
        char const* suffix;
        QByteArray const& bytes;
    };
    for (auto const& [fileName, suffix, bytes] : {
             Expected{pellam.controlPodFirmware().fileName(), "cp.rxa", firmware.controlPodImage},
             Expected{pellam.tamberUpdate().cpuAppFirmware->fileName(), "cpuapp.upd", firmware.cpuAppImage},
             Expected{pellam.tamberUpdate().cpuNetFirmware->fileName(), "cpunet.upd", firmware.cpuNetImage},
             Expected{pellam.graphicalAssetsFirmware().fileName(), "ombrel-gfx.bin", firmware.graphicsImage},
         }) {
        EXPECT_TRUE(fileName.endsWith(suffix)) << fileName.toStdString();
        // Six characters must stand before the suffix: the cp.rxa file has a name of 6 + 6 = 12
        // characters, the ombrel-gfx.bin file one of 6 + 14 = 20.
        EXPECT_EQ(QFileInfo(fileName).fileName().size(), 6 + qstrlen(suffix)) << fileName.toStdString();
        EXPECT_EQ(contents_of(fileName), bytes) << suffix;
    }
    EXPECT_EQ(temporaryFolder.files().size(), 4);
    EXPECT_EQ(update->versions(),
              (fwup::ComponentVersions{{UpgradeableComponent::CONTROL_POD_SOFTWARE, {6, 1, 0}},
                                       {UpgradeableComponent::WIRELESS_MODULE_SOFTWARE, {1, 4, 2}}}));
    // The files exist until this reset. The reference pellam points into the update and must not
    // be used after it.
    update.reset();
    EXPECT_TRUE(temporaryFolder.files().isEmpty());
}

TEST_F(ImageExtractorTest, PellamFailuresGiveNoUpdateAndLeaveNoFile)
{
    fwup::TamberFirmwareCatalogFile const tamberOnly(catalogFile->tamberInfo(), path);
    struct Case {
        char const* name;
        fwup::IFirmwareCatalogFile const& file;
        QStringList messages;
    };
    // Container blocks: 0 control pod, 1 CPUAPP, 2 CPUNET, 3 graphical assets.
    auto const controlPodAtGraphics = pointingAt(3, 1, 2, 3);
    auto const badCpuNet = pointingAt(0, 1, 0, 3);
    // The container's blocks are 0 to 3, so 4 is the first index past the end.
    auto const badGraphics = pointingAt(0, 1, 2, 4);
    // Messages are listed in the order they must appear: the cause first, then one for each layer
    // that passes the failure on.
    Case const cases[] = {
        {"another kind of catalog file",
         tamberOnly,
         {"Attempting to cast to pellam firmware catalog file from incompatible type"}},
        {"control pod at a graphical-assets block",
         controlPodAtGraphics,
         {"Retrieved block blockId does not match expected blockId!",
          "Failed to extract control pod firmware from", "Failed to do RXA and tamber extraction from: "}},
        {"CPUNET at the control-pod block",
         badCpuNet,
         {"Retrieved block blockId does not match expected blockId!",
          "Failed to extract Tamber CPUNET firmware from",
          "Failed to extract tamber component firmware from ",
          "Failed to do RXA and tamber extraction from: "}},
        {"graphical assets past the last block",
         badGraphics,
         {"does not have block 4", "Failed to extract Graphical Assets Image from"}},
    };
    for (auto const& c : cases) {
        // The capture gathers messages across cases, so it is emptied to make the count below
        // belong to this case alone.
        capture.clear();
        EXPECT_FALSE(pellam_extractor().extractFirmware(c.file)) << c.name;
        QStringList texts = capture.texts();
        // Fatal, because the loop below uses one index for both lists and would read past the end
        // of the shorter one.
        ASSERT_EQ(texts.size(), c.messages.size()) << c.name << ": " << texts.join('\n').toStdString();
        for (qsizetype i = 0; i < texts.size(); ++i)
            EXPECT_TRUE(texts[i].contains(c.messages[i])) << c.name << ": " << texts[i].toStdString();
        // In the CPUNET case the CPUAPP index is valid, so this also covers images that could be
        // extracted before the failure.
        EXPECT_TRUE(temporaryFolder.files().isEmpty()) << c.name;
    }
}

TEST_F(ImageExtractorTest, TamberOnlyFirmwareHasItsOwnExtractor)
{
    fwup::TamberFirmwareCatalogFile const tamberOnly(catalogFile->tamberInfo(), path);
    auto update = tamber_extractor().extractFirmware(tamberOnly);
    ASSERT_TRUE(update);
    auto const& tamber = dynamic_cast<fwup::TamberSystemUpdate const&>(*update).tamberUpdate();
    EXPECT_TRUE(tamber.cpuAppFirmware->fileName().endsWith("cpuapp.upd"));
    EXPECT_TRUE(tamber.cpuNetFirmware->fileName().endsWith("cpunet.upd"));
    EXPECT_EQ(contents_of(tamber.cpuAppFirmware->fileName()), firmware.cpuAppImage);
    EXPECT_EQ(contents_of(tamber.cpuNetFirmware->fileName()), firmware.cpuNetImage);
    EXPECT_EQ(update->versions(),
              (fwup::ComponentVersions{{UpgradeableComponent::WIRELESS_MODULE_SOFTWARE, {1, 4, 2}}}));
    update.reset();
    EXPECT_TRUE(temporaryFolder.files().isEmpty());

    // The mismatch also holds the other way round: a complete Pellam catalog file is turned down
    // by the Tamber extractor.
    EXPECT_FALSE(tamber_extractor().extractFirmware(*catalogFile));
    EXPECT_TRUE(capture.contains("This firmware cannot be extracted by this extractor."));

    // A CPUAPP index at the CPUNET block fails before the CPUNET image is tried; the CPUAPP file goes too.
    auto info = catalogFile->tamberInfo();
    info.cpuAppBlockIndex = 2;
    capture.clear();
    EXPECT_FALSE(tamber_extractor().extractFirmware(fwup::TamberFirmwareCatalogFile(info, path)));
    // The exact count shows that no CPUNET failure was logged on top; two of the three messages
    // are then matched by their text.
    EXPECT_EQ(capture.texts().size(), 3) << capture.texts().join('\n').toStdString();
    EXPECT_TRUE(capture.contains("Failed to extract Tamber CPUAPP firmware from"));
    EXPECT_TRUE(capture.contains("Could not extract tamber component firmware for file "));
    EXPECT_TRUE(temporaryFolder.files().isEmpty());
}

} // namespace
