/*
 * Checks which operator password the registered generators find for a product type and an optional
 * model. A table of cases goes through one lookup function, comparing its return value, the
 * password bytes and the refusals logged on the way. A second test does the lookup with an empty
 * registry.
 */
#include "fwup/conversation/vorlat_password_generator.h"
#include "tests/fwup/conversation/login_fixture.h"

#include <optional>

namespace {

using cvsw::security::KeyMaterialId;

class PasswordGeneratorTest : public testing::Test {
protected:
    cvu::test::RegisteredPasswordGenerators generators;
    cvu::test::MessageCapture capture;
};

TEST_F(PasswordGeneratorTest, TheFirstGeneratorWithAPasswordForTypeAndModelWins) {
    constexpr auto BOOTLOADER = cvsw::vorlat::product_type::PELLAM_CONTROL_POD_BOOTLOADER;
    constexpr auto POD = cvsw::vorlat::product_type::PELLAM_CONTROL_POD;
    constexpr auto OSTREL = cvsw::vorlat::product_type::NORDIC_BLUETOOTH_LE_GATEWAY;
    struct Case {
        cvsw::vorlat::ProductTypeId type;
        std::optional<unsigned char> model;
        std::optional<KeyMaterialId> password;
        QStringList messages; // the refusals, in the order the generators were asked
    };
    // The messages show how far the search went: OSTREL model 3 is found without a refusal, while
    // for model 1 one generator refuses before another delivers.
    Case const cases[] = {
        {POD, 1, KeyMaterialId::PELLAM_CONTROL_POD_OPERATOR_PASSWORD, {}},
        {BOOTLOADER, std::nullopt, KeyMaterialId::PELLAM_CONTROL_POD_BOOTLOADER_OPERATOR_PASSWORD, {}},
        {POD, 2, std::nullopt, {"No Password available!"}},
        {OSTREL, 3, KeyMaterialId::OSTREL_MODEL_3_OPERATOR_PASSWORD, {}},
        {OSTREL, 1, KeyMaterialId::OSTREL_MODEL_1_OPERATOR_PASSWORD, {"No Password available!"}},
        {OSTREL, 4, KeyMaterialId::OSTREL_MODEL_4_OPERATOR_PASSWORD, {}},
        {OSTREL,
         std::nullopt,
         std::nullopt,
         {"No Password available!", "No Password available for provided model!"}},
        {OSTREL, 5, std::nullopt, {"No Password available for provided model!"}},
    };
    for (auto const& c : cases) {
        // The whole capture is compared, so lines of the previous case have to go first.
        capture.clear();
        // Starts with a byte in it, so a found password has to replace the content and a failed
        // lookup has to clear it.
        std::vector<unsigned char> password{0xEE};
        bool const found = fwup::get_operator_password_for_product(c.type, password, c.model);
        // A missing model is shown as -1, and the cast prints a number instead of a character.
        auto const label = testing::Message() << c.type << " model " << (c.model ? int(*c.model) : -1);
        EXPECT_EQ(found, c.password.has_value()) << label;
        EXPECT_EQ(password,
                  c.password ? cvu::test::operator_password(*c.password) : std::vector<unsigned char>{})
            << label;
        if (c.password) {
            EXPECT_EQ(password.size(), 16u) << label;
        }
        EXPECT_EQ(capture.texts(), c.messages) << label;
    }
}

TEST_F(PasswordGeneratorTest, AnEmptyRegistryFindsNothingAndLeavesTheVectorAlone) {
    // With no generator to ask, nothing clears the vector, unlike after a refusal in the test
    // above.
    fwup::vorlat_password_generator_registry().clear();
    std::vector<unsigned char> password{1, 2, 3};
    EXPECT_FALSE(
        fwup::get_operator_password_for_product(cvsw::vorlat::product_type::PELLAM_CONTROL_POD, password, 1));
    EXPECT_EQ(password, (std::vector<unsigned char>{1, 2, 3}));
}

} // namespace
