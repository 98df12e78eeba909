/*
 * Checks how the Tamber, graphical-assets and Pellam parsers turn firmware container files into
 * catalog files or records. A typical test assembles blocks with a builder, writes the container
 * into the fixture's temporary folder, parses it and compares the block indexes and versions that
 * come back. The fixture also captures log messages, because the reason why a block or file was
 * left out shows only there. Block indexes follow the order of the add calls, starting at 0, so
 * reordering a builder chain changes the expected numbers.
 */
#include "fwup/firmware/graphical_assets_firmware_file_parser.h"
#include "fwup/firmware/pellam_catalog_manager.h"
#include "fwup/firmware/pellam_firmware_file_parser.h"
#include "fwup/firmware/tamber_firmware_file_parser.h"
#include "tests/fwup/firmware/pellam_containers.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

using namespace firmware_test;
using cvu::test::ContainerBuilder;
using cvu::test::MessageCapture;
using fwup::UpgradeableComponent;

// The detector type does not select blocks in these tests; it reappears as detectorType() of the
// files produced. The two keys must stay in the same order as the two block IDs before them.
fwup::TamberFirmwareFileParser tamber_parser(fwup::DetectorType type = fwup::DetectorType::PELLAM_MODEL_1)
{
    return {type, fwup::PELLAM_CPUAPP_BLOCK_ID, fwup::PELLAM_CPUNET_BLOCK_ID,
            key(fwup::PELLAM_CPUAPP_BLOCK_ID), key(fwup::PELLAM_CPUNET_BLOCK_ID)};
}

// Counts messages, not occurrences: a message that holds the fragment twice still counts once. The
// match is a case-sensitive substring search, so a fragment must not also occur in unrelated
// messages.
int count_of(MessageCapture const& capture, QString const& fragment)
{
    return static_cast<int>(capture.texts().filter(fragment).size());
}

// GoogleTest creates a new fixture for each test, so neither files nor captured messages carry
// over from one test to the next.
class FirmwareFileParserTest : public ::testing::Test {
protected:
    // Uses the same file name on each call, so a test that writes two containers has to parse the
    // first before it writes the second.
    QString write(ContainerBuilder const& builder) { return builder.writeTo(folder.path(), "firmware.cvb"); }

    QTemporaryDir folder;
    // Collects messages over the whole test. Tests that count the messages of a single parse clear
    // it just before that parse.
    MessageCapture capture;
};

// (CPUAPP block index, CPUNET block index, hardware version) of each Tamber catalog file.
std::vector<std::tuple<std::uint64_t, std::uint64_t, std::uint32_t>>
tamber_pairs(std::vector<std::unique_ptr<fwup::IFirmwareCatalogFile>> const& files)
{
    // Keeps the order in which the parser returned the files, so comparing the result also checks
    // that order.
    std::vector<std::tuple<std::uint64_t, std::uint64_t, std::uint32_t>> pairs;
    for (auto const& file : files) {
        // The cast to a reference throws std::bad_cast if a file is of another type, which fails
        // the test instead of reading wrong fields.
        auto const& info = dynamic_cast<fwup::TamberFirmwareCatalogFile const&>(*file).info();
        pairs.emplace_back(info.cpuAppBlockIndex, info.cpuNetBlockIndex, info.hardwareVersion);
    }
    return pairs;
}

TEST_F(FirmwareFileParserTest, TamberPairsByPairingIdAloneWhateverTheBlockOrder)
{
    // Hardware versions 0 and 2 pair with the first of two CPUNET partners; a CPUAPP without one is dropped.
    auto const paired = cpu_app(revisioned({2, 3, 4}, 0b101, 9, pairing(10)));
    // Has the same compatibility ID, 9, as the paired block and differs in its pairing ID, 20,
    // which no CPUNET block carries.
    auto const unpaired = cpu_app(revisioned({2, 3, 5}, 0b1, 9, pairing(20)));
    // The indexes become: unpaired CPUAPP 0, paired CPUAPP 1, CPUNET 2, 3 and 4. Mask 0b101 has
    // bits 0 and 2 set, so block 1 yields two files, both with CPUNET block 2: {1, 2, 0} and {1,
    // 2, 2}.
    ContainerBuilder usual;
    usual.add(unpaired)
        .add(paired)
        .add(cpu_net(pairing(10)))
        .add(cpu_net(pairing(10)))
        .add(cpu_net(pairing(30)));
    // Here the CPUNET blocks 0 and 1 come before the paired CPUAPP block 2, which gives {2, 0, 0}
    // and {2, 0, 2}. Pairing therefore cannot rely on having met the CPUAPP block first.
    ContainerBuilder reversed;
    reversed.add(cpu_net(pairing(10))).add(cpu_net(pairing(10))).add(paired).add(unpaired);

    // A type other than the helper's default, so that the detectorType() check below shows that
    // the given type is passed on.
    auto parser = tamber_parser(fwup::DetectorType::PELLAM_OSTREL);
    auto const path = write(usual);
    auto const files = parser.parseFile(path);
    using Pair = std::tuple<std::uint64_t, std::uint64_t, std::uint32_t>;
    EXPECT_EQ(tamber_pairs(files), (std::vector<Pair>{{1, 2, 0}, {1, 2, 2}}));
    for (auto const& file : files) {
        EXPECT_EQ(file->path(), path);
        EXPECT_EQ(file->versions(),
                  (fwup::ComponentVersions{{UpgradeableComponent::WIRELESS_MODULE_SOFTWARE, {2, 3, 4}}}));
        EXPECT_EQ(file->detectorType(), fwup::DetectorType::PELLAM_OSTREL);
        EXPECT_EQ(dynamic_cast<fwup::TamberFirmwareCatalogFile const&>(*file).info().compatibilityId, 9U);
    }
    EXPECT_EQ(tamber_pairs(parser.parseFile(write(reversed))), (std::vector<Pair>{{2, 0, 0}, {2, 0, 2}}));
}

TEST_F(FirmwareFileParserTest, TamberLeavesOutADamagedHeaderAndKeepsTheGoodPairs)
{
    ContainerBuilder builder;
    // The damaged block has the same pairing ID as the good CPUNET block, so only its header
    // checksum keeps it from forming a pair. It still takes up index 0, which is why the good pair
    // is {1, 2}.
    builder.add(with_bad_header_crc(cpu_app(revisioned({1, 0, 0}, 0b1, 9, pairing(10)))))
        .add(cpu_app(revisioned({1, 0, 1}, 0b1, 9, pairing(10))))
        .add(cpu_net(pairing(10)));
    auto const files = tamber_parser().parseFile(write(builder));

    using Pair = std::tuple<std::uint64_t, std::uint64_t, std::uint32_t>;
    EXPECT_EQ(tamber_pairs(files), (std::vector<Pair>{{1, 2, 0}}));
    EXPECT_TRUE(capture.contains("Failed to parse RXA metadata: Header checksum mis-matched."));
}

TEST_F(FirmwareFileParserTest, UnreadableFilesGiveNothingWithOneMessagePerWalk)
{
    write_file(folder.filePath("empty.cvb"), {});
    write_file(folder.filePath("text.cvb"),
               "not a container at all, just some text of a few hundred bytes" + QByteArray(300, 'x'));
    for (auto const* name : {"missing.cvb", "empty.cvb", "text.cvb"}) {
        capture.clear();
        EXPECT_TRUE(tamber_parser().parseFile(folder.filePath(name)).empty()) << name;
        // The number of messages depends on how often a parser walks the file: two for Tamber,
        // which is given two block IDs, and four for Pellam. Adding or merging walks changes these
        // counts.
        EXPECT_EQ(count_of(capture, "Failed to load CVB for parsing:"), 2) << name;
        capture.clear();
        EXPECT_TRUE(pellam_parser().parseFile(folder.filePath(name)).empty()) << name;
        EXPECT_EQ(count_of(capture, "Failed to load CVB for parsing:"), 4) << name;
    }
    // Removes the messages left by the loop, so the reason checked next can come only from the
    // missing file.
    capture.clear();
    tamber_parser().parseFile(folder.filePath("missing.cvb"));
    EXPECT_TRUE(capture.contains("Failed to load CVB for parsing: File does not exist"));
}

// The container itself is good throughout; what varies is which block type has no generator
// registered. One missing registration is enough to yield no files, even though the other three
// types can still be read.
TEST_F(FirmwareFileParserTest, MissingGeneratorsGiveTheCriticalMessageAndNoFiles)
{
    auto const path = write(SinglePellamFirmware().builder());
    struct Case {
        fwup::BlockId unregistered;
        // Has to be the full logged text, because the search for the entry compares for equality,
        // whereas the count accepts a substring.
        char const* message;
    };
    for (auto const& [unregistered, message] : {
             Case{fwup::PELLAM_CONTROL_POD_BLOCK_ID, "Misconfiguration to handle firmware"},
             Case{fwup::PELLAM_CPUAPP_BLOCK_ID, "Misconfiguration to handle Tamber CPUAPP firmware"},
             Case{fwup::PELLAM_CPUNET_BLOCK_ID, "Cannot find auth response generator for CPUNET Block."},
             Case{fwup::GRAPHICAL_ASSETS_BLOCK_ID,
                  "Cannot find auth response generator for Graphical Assets Block."},
         }) {
        // Needs a name so that it lives until the end of the iteration. The parse after the loop
        // finds one file again, which shows that the registrations are back in place.
        BlockTypeOverride const missing(unregistered);
        capture.clear();
        EXPECT_TRUE(pellam_parser().parseFile(path).empty()) << message;
        // Has to stop the test on failure: without such a message the search below would return
        // end(), which must not be dereferenced.
        ASSERT_EQ(count_of(capture, message), 1) << message;
        auto const& critical = *std::find_if(capture.messages().begin(), capture.messages().end(),
                                             [&](auto const& entry) { return entry.text == message; });
        EXPECT_EQ(critical.type, QtCriticalMsg);
    }
    EXPECT_EQ(pellam_parser().parseFile(path).size(), 1U);
}

// Reading a header can fail with any standard exception, not only a runtime error; none escapes the parser.
TEST_F(FirmwareFileParserTest, AnyExceptionWhileReadingABlockLeavesOutOnlyThatBlock)
{
    class OutOfOrderGenerator : public cvsw::cvbv3::AuthResponseGenerator {
    public:
        cvsw::cvbv3::Response getResponse(cvsw::cvbv3::Challenge const&) override
        {
            // std::logic_error does not derive from std::runtime_error, so a handler for runtime
            // errors alone would let it through.
            throw std::logic_error("generator out of order");
        }
    };
    auto const path = write(SinglePellamFirmware().builder());
    BlockTypeOverride const outOfOrder(fwup::PELLAM_CONTROL_POD_BLOCK_ID,
                                       [] { return std::make_shared<OutOfOrderGenerator>(); });

    // Declared outside the macro because EXPECT_NO_THROW runs its statement in a scope of its own,
    // and the result is needed afterwards.
    std::vector<std::unique_ptr<fwup::IFirmwareCatalogFile>> files;
    EXPECT_NO_THROW(files = pellam_parser().parseFile(path));
    // Without a readable control pod there is nothing to combine the remaining blocks with, so the
    // list is empty although the parse ends normally.
    EXPECT_TRUE(files.empty());
    EXPECT_TRUE(capture.contains("Failed to create blockReader:  generator out of order"));
}

TEST_F(FirmwareFileParserTest, GraphicalAssetsAreListedInBlockOrderWithoutTheDamagedOnes)
{
    // The graphics blocks sit at 2, 3, 4 and 5, with 3 damaged. Blocks 2 and 4 share pairing 5 and
    // are both expected, so records are not merged by pairing ID.
    ContainerBuilder builder;
    builder.add(cpu_net(pairing(5)))
        .add(control_pod(revisioned({1, 0, 0}, 0b1, 7, pairing(5))))
        .add(graphics(pairing(5)))
        .add(with_bad_header_crc(graphics(pairing(6))))
        .add(graphics(pairing(5)))
        .add(graphics(pairing(7)));
    auto const records = fwup::GraphicalAssetsFirmwareFileParser(key(fwup::GRAPHICAL_ASSETS_BLOCK_ID))
                             .parseFile(write(builder));

    // Stops the test on a wrong size, since the lines below index up to records[2].
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0].blockIndex, 2U);
    EXPECT_EQ(records[1].blockIndex, 4U);
    EXPECT_EQ(records[2].blockIndex, 5U);
    EXPECT_EQ(records[0].pairingId, pairing(5));
    EXPECT_EQ(records[2].pairingId, pairing(7));
    EXPECT_EQ(count_of(capture, "Failed to parse RXA metadata: Header checksum mis-matched."), 1);
}

// An altered payload whose CRCs were mended still reads its metadata header (which may then say anything);
// only its digest tells. Such a container is refused whole, whichever block was altered.
TEST_F(FirmwareFileParserTest, AContainerWithAnAlteredBlockIsRefusedWhole)
{
    auto const genuine = SinglePellamFirmware().builder().build();
    ASSERT_TRUE(write_file(folder.filePath("genuine.cvb"), genuine));
    // Establishes that the unaltered container is accepted, so the refusals below come from the
    // alteration and not from the container itself.
    ASSERT_EQ(pellam_parser().parseFile(folder.filePath("genuine.cvb")).size(), 1U);

    for (int block = 0; block < 4; ++block) {
        SCOPED_TRACE(block);
        auto const path = folder.filePath(QStringLiteral("altered%1.cvb").arg(block));
        // Each round starts again from the constant genuine bytes, so exactly one block is altered
        // at a time.
        ASSERT_TRUE(write_file(path, cvu::test::damaged(genuine, cvu::test::Damage::ALTERED_PAYLOAD, block)));
        // Without this, the refusal message of an earlier round could satisfy the check for the
        // current one.
        capture.clear();
        EXPECT_TRUE(pellam_parser().parseFile(path).empty());
        EXPECT_TRUE(capture.contains(QStringLiteral("Refusing the firmware file")));
        EXPECT_TRUE(capture.contains(QStringLiteral("block %1: Payload digest mis-matched.").arg(block)))
            << capture.texts().join('\n').toStdString();
        // The Tamber parser is tried only for blocks 1 and 2; this test says nothing about how it
        // treats an alteration in 0 or 3. It runs after the message checks, so its own output
        // cannot satisfy them.
        if (block == 1 || block == 2) {
            EXPECT_TRUE(tamber_parser().parseFile(path).empty());
        }
    }
}

// A crafted container of many blocks that cannot be read gives a few lines, not two per block.
TEST_F(FirmwareFileParserTest, ManyUnreadableBlocksAreToldOnceWithTheirCount)
{
    auto const path = cvu::test::write_empty_block_container(folder.filePath("empty-blocks.cvb"),
                                                             fwup::PELLAM_CONTROL_POD_BLOCK_ID, 300);
    EXPECT_TRUE(pellam_parser().parseFile(path).empty());

    // Debug messages are left out because the limit being checked concerns only the more severe
    // ones.
    QStringList logged;
    for (auto const& message : capture.messages())
        if (message.type != QtDebugMsg)
            logged << message.text;
    // The library's and the walk's first, and the walk's count.
    EXPECT_EQ(logged.filter("Unable to read crypto header block").size(), 3);
    // 299 is the 300 blocks less the first, which is logged in full. This line and the three
    // above, one of which holds the walk's count, make up the total of four.
    EXPECT_EQ(logged.filter("Repeated 299 more times").size(), 1);
    EXPECT_EQ(logged.filter("- and 299 more blocks like it in").size(), 1);
    EXPECT_EQ(logged.size(), 4) << logged.join('\n').toStdString();
}

// (control-pod block, its hardware version, CPUAPP block, CPUNET block, Tamber hardware version,
// graphical-assets block) of each file.
using Combination =
    std::tuple<std::uint64_t, std::uint32_t, std::uint64_t, std::uint64_t, std::uint32_t, std::uint64_t>;

// The manifest that the catalog manager writes for the combinations, one after the other.
QJsonObject manifest_of(std::vector<Combination> const& combinations, QString const& path)
{
    QJsonObject manifest;
    // One manager updates the same manifest throughout, so a later combination can replace an
    // entry that an earlier one wrote. The order of the combinations therefore matters.
    fwup::PellamCatalogManager manager;
    for (auto const& [rxaBlock, rxaHardware, cpuApp, cpuNet, tamberHardware, graphics] : combinations) {
        // The software versions stay empty, so entries are kept apart by control-pod hardware
        // version alone. That is enough here: block 0 supplies versions 0 and 1, and block 2
        // supplies version 2.
        fwup::RxaFirmwareInfo const rxa{rxaBlock, fwup::DetectorType::PELLAM_MODEL_1, {}, rxaHardware};
        fwup::TamberFirmwareInfo const tamber{cpuApp, cpuNet, fwup::DetectorType::PELLAM_MODEL_1,
                                              {},     0,      tamberHardware};
        // The path and the digest text are the same for each entry, so two manifests can differ
        // only through their combinations.
        manager.updateEntry(manifest, fwup::PellamFirmwareCatalogFile(rxa, tamber, path, graphics), "md5");
    }
    return manifest;
}

// Covers matching by compatibility ID between control pod and Tamber, matching by pairing ID
// between control pod and assets, and the reduction to the combinations that survive in the
// catalog.
TEST_F(FirmwareFileParserTest, PellamGivesTheCombinationThatEachCatalogEntryKeeps)
{
    ContainerBuilder builder;
    builder
        // 0: hardware versions 0 and 1, compatibility 7, pairs with assets 9 and 10.
        .add(control_pod(revisioned({6, 1, 0}, 0b11, 7, pairing(1))))
        // 1: a damaged control pod is left out, the others still count.
        .add(with_bad_header_crc(control_pod(revisioned({6, 1, 1}, 0b1, 7, pairing(1)))))
        // 2: compatibility 0 combines with Tamber firmware of compatibility 0.
        .add(control_pod(revisioned({6, 2, 0}, 0b100, 0, pairing(2))))
        // 3: no graphical assets of its pairing, so no file.
        .add(control_pod(revisioned({6, 3, 0}, 0b1, 7, pairing(3))))
        // 4, 5: Tamber for compatibility 7, hardware versions 0 and 1.
        .add(cpu_app(revisioned({1, 4, 2}, 0b11, 7, pairing(40))))
        .add(cpu_net(pairing(40)))
        // 6: Tamber for compatibility 0, sharing the CPUNET image.
        .add(cpu_app(revisioned({1, 5, 0}, 0b1, 0, pairing(40))))
        // 7: Tamber whose compatibility matches no control pod.
        .add(cpu_app(revisioned({1, 6, 0}, 0b1, 99, pairing(40))))
        // 8: graphical assets of no control pod.
        .add(graphics(pairing(9)))
        .add(graphics(pairing(1)))
        .add(graphics(pairing(1)))
        .add(graphics(pairing(2)));
    auto const path = write(builder);
    auto const files = pellam_parser().parseFile(path);

    std::vector<Combination> combinations;
    for (auto const& file : files) {
        auto const& pellam = dynamic_cast<fwup::PellamFirmwareCatalogFile const&>(*file);
        combinations.emplace_back(pellam.rxaInfo().blockIndex, pellam.rxaInfo().hardwareVersion,
                                  pellam.tamberInfo().cpuAppBlockIndex, pellam.tamberInfo().cpuNetBlockIndex,
                                  pellam.tamberInfo().hardwareVersion, pellam.graphicalAssetsBlockIndex());
        EXPECT_EQ(file->path(), path);
        EXPECT_EQ(file->detectorType(), fwup::DetectorType::PELLAM_MODEL_1);
        EXPECT_EQ(file->versions(), (fwup::ComponentVersions{{UpgradeableComponent::CONTROL_POD_SOFTWARE,
                                                              pellam.rxaInfo().softwareVersion},
                                                             {UpgradeableComponent::WIRELESS_MODULE_SOFTWARE,
                                                              pellam.tamberInfo().softwareVersion}}));
        // The control-pod header of a result stays at its defaults. Block 0, for example, was
        // built with compatibility 7 and pairing 1, yet the header shows 0 and an empty pairing
        // ID; the usable values are in rxaInfo().
        EXPECT_EQ(pellam.controlPodHeader().pairingId, PairingId{});
        EXPECT_EQ(pellam.controlPodHeader().compatibilityId, 0);
        EXPECT_EQ(pellam.controlPodHeader().product.supportedHardwareVersions, 0U);
    }
    // Of every combination, in the order control pod, Tamber, graphical assets, the catalog keeps one entry
    // per control-pod version and hardware version, the last: those are the ones made.
    std::vector<Combination> const every{
        {0, 0, 4, 5, 0, 9},  {0, 0, 4, 5, 0, 10}, {0, 0, 4, 5, 1, 9},
        {0, 0, 4, 5, 1, 10}, {0, 1, 4, 5, 0, 9},  {0, 1, 4, 5, 0, 10},
        {0, 1, 4, 5, 1, 9},  {0, 1, 4, 5, 1, 10}, {2, 2, 6, 5, 0, 11},
    };
    // Block 0 has 2 hardware versions, 2 Tamber hardware versions and 2 asset blocks, making 8
    // combinations; block 2 adds one. For block 0 the last per hardware version has Tamber version
    // 1 and assets 10, so 3 of the 9 remain.
    EXPECT_EQ(combinations, (std::vector<Combination>{
                                {0, 0, 4, 5, 1, 10},
                                {0, 1, 4, 5, 1, 10},
                                {2, 2, 6, 5, 0, 11},
                            }));
    // Ties the shortened list to the catalog manager: writing all nine combinations in order must
    // leave the same manifest as writing only the three. If the manager's entry key changes, this
    // comparison shows that the parser has to follow.
    EXPECT_EQ(manifest_of(combinations, path), manifest_of(every, path));
    auto const& first = dynamic_cast<fwup::PellamFirmwareCatalogFile const&>(*files.front());
    EXPECT_EQ(first.rxaInfo().softwareVersion, (fwup::Version{6, 1, 0}));
    EXPECT_EQ(first.tamberInfo().softwareVersion, (fwup::Version{1, 4, 2}));
    EXPECT_TRUE(capture.contains("Failed to create blockReader:  Header checksum mis-matched."));
    EXPECT_TRUE(capture.contains("Adding block 0 from \"" + path + "\" which supports HW version 1"));
}

} // namespace
