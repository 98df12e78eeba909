#include "fwup/core/firmware_intake.h"
#include "state_machine_fakes.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace cvu::test {
namespace {

class ThrowingParser : public fwup::FirmwareFileParser {
public:
    std::vector<std::unique_ptr<fwup::IFirmwareCatalogFile>> parseFile(QString const&) override
    {
        throw std::runtime_error("truncated container");
    }
};

class FirmwareIntake : public ::testing::Test {
protected:
    FirmwareIntake() { clear_state_machine_registries(); }
    ~FirmwareIntake() override { clear_state_machine_registries(); }

    FakeCatalog catalog;
};

TEST_F(FirmwareIntake, EveryParserIsAskedAndEveryFirmwareFoundIsCatalogued)
{
    auto const first = register_fake<FakeParser>(fwup::global_firmware_file_parser_registry());
    register_fake<ThrowingParser>(fwup::global_firmware_file_parser_registry());
    auto const second = register_fake<FakeParser>(fwup::global_firmware_file_parser_registry());
    first->yields = {catalog_file("pod", control_pod({1, 0, 0}))};
    second->yields = {catalog_file("tamber", control_pod({1, 1, 0})), catalog_file("assets", {})};

    EXPECT_EQ(fwup::add_firmware_from_file("/drop/a.cvb", catalog), 3u);
    EXPECT_EQ(second->parsedPaths, QStringList{"/drop/a.cvb"});
    ASSERT_EQ(catalog.files.size(), 3u);
    EXPECT_EQ(catalog.files[2].path(), "assets");

    // What the catalog refuses still counts as found: the file was firmware.
    catalog.refusesAdditions = true;
    EXPECT_EQ(fwup::add_firmware_from_file("/drop/a.cvb", catalog), 3u);
}

TEST_F(FirmwareIntake, AFileNoParserReadsYieldsNothing)
{
    register_fake<ThrowingParser>(fwup::global_firmware_file_parser_registry());
    register_fake<FakeParser>(fwup::global_firmware_file_parser_registry());
    EXPECT_EQ(fwup::add_firmware_from_file("/drop/notes.txt", catalog), 0u);
    EXPECT_TRUE(catalog.files.empty());
}

} // namespace
} // namespace cvu::test
