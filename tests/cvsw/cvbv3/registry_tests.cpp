/*
 * Checks the process-wide registry that maps eight-character block type ids to factories for
 * response generators. Its keys are compared with a list written out here, then factories are
 * called and the responses of their generators to one fixed challenge are compared with each
 * other. No expected response bytes are spelled out, so these tests tell only whether block types
 * answer alike or differently. The last test looks at the lengths of key texts, not at their
 * content.
 */
#include "cvsw/cvbv3/block_registry.h"
#include "cvsw/security/key_material.h"

#include <gtest/gtest.h>

namespace {

using namespace cvsw::cvbv3;
using cvsw::security::KeyMaterialId;

// Byte i is i * 5 cut to eight bits, so byte 3 is 15. The value is the same on each call, which
// makes responses comparable.
Challenge challenge()
{
    Challenge c;
    for (std::size_t i = 0; i < c.size(); ++i)
        c[i] = static_cast<std::uint8_t>(i * 5);
    return c;
}

// The reference to an array of nine accepts only literals of eight characters plus terminator, so
// an id of the wrong length does not compile.
Response response_of(char const (&id)[9])
{
    return globalBlockRegistry().at(block_type_id(id))()->getResponse(challenge());
}

TEST(BlockRegistry, HoldsExactlyTheThirtyTwoBlockTypes)
{
    BlockRegistry expected;
    for (auto const* id :
         {"VORNCBM1", "VORNCBM2", "VORNCBM3", "ELDKCBM1", "ELDKCBM2", "PAVCBSW1", "PAVPODSW", "ULMACB01",
          "ULMAUIM1", "ULMAGSYS", "ULMAGPRS", "ULMAGPRD", "ULMAGPRF", "MOVNMD01", "GRAPHAS1", "MOVNSC01",
          "ELD2CPM1", "ELD2CPM2", "ELD2OSA1", "ELD2OSN1", "PLLMCP01", "PLLMOSA1", "PLLMOSN1", "HOLNCB01",
          "HLVNCP01", "HLVNOSA1", "HLVNOSN1", "NORUCP01", "BRASKA01", "BRASKN01", "BRASKA02", "BRASKN02"}) {
        BlockTypeId key;
        std::copy_n(id, 8, key.begin());
        expected.emplace(key, nullptr);
    }
    auto const& registry = globalBlockRegistry();
    // The 32 expected ids are distinct, so equal size together with each registered id being
    // expected leaves no room for a missing one.
    ASSERT_EQ(registry.size(), 32u);
    for (auto const& [id, factory] : registry) {
        EXPECT_TRUE(expected.contains(id)) << std::string(id.begin(), id.end());
        EXPECT_TRUE(static_cast<bool>(factory));
    }
    for (auto const& missing : {BlockTypeId{}, block_type_id("pllmcp01"), block_type_id("PLLMCP02")})
        EXPECT_FALSE(registry.contains(missing));
}

TEST(BlockRegistry, EachCallMakesANewGeneratorThatAnswersAlike)
{
    auto const& factory = globalBlockRegistry().at(block_type_id("PLLMCP01"));
    auto const first = factory();
    auto const second = factory();
    // Compares the pointers; both generators are still held, so their addresses cannot coincide by
    // reuse.
    EXPECT_NE(first, second);
    EXPECT_EQ(first->getResponse(challenge()), second->getResponse(challenge()));
}

TEST(BlockRegistry, TypesSharingLabelAndSecretAnswerAlikeAndOthersDiffer)
{
    EXPECT_EQ(response_of("ELDKCBM1"), response_of("ELDKCBM2"));
    EXPECT_NE(response_of("VORNCBM1"), response_of("VORNCBM2"));
    EXPECT_NE(response_of("PLLMOSA1"), response_of("PLLMOSN1"));
}

TEST(BlockRegistry, ASecondRegistrationKeepsTheFirstFactory)
{
    auto& registry = globalBlockRegistry();
    auto const before = response_of("PLLMCP01");
    // emplace() leaves an existing key alone, so neither size nor response may change.
    registry.emplace(block_type_id("PLLMCP01"),
                     [] { return std::make_shared<FixedSecretAuthResponseGenerator>("", ""); });
    EXPECT_EQ(registry.size(), 32u);
    EXPECT_EQ(response_of("PLLMCP01"), before);
}

TEST(BlockRegistry, BuiltLabelsAndSecretsHaveTheirLengths)
{
    struct Case {
        KeyMaterialId id;
        std::size_t length;
    };
    for (auto const c :
         {Case{KeyMaterialId::GRAPHICAL_ASSETS_LABEL, 47}, Case{KeyMaterialId::GRAPHICAL_ASSETS_SECRET, 16},
          Case{KeyMaterialId::PELLAM_CONTROL_POD_LABEL, 42},
          Case{KeyMaterialId::PELLAM_CONTROL_POD_SECRET, 21},
          Case{KeyMaterialId::PELLAM_OSTREL_CPUAPP_LABEL, 45},
          Case{KeyMaterialId::BRASK_CPUNET_MODEL_2_LABEL, 44},
          Case{KeyMaterialId::HELVON_OSTREL_CPUNET_SECRET, 21}})
        EXPECT_EQ(cvsw::security::key_material_text(c.id).size(), c.length)
            << cvsw::security::key_material_entry(c.id).settingsKey;
}

} // namespace
