/*
 * Pins down the value types of the update core: how versions order, print and fall into ranges,
 * how maps of component versions compare and turn into text, and how UpdaterStatus behaves as a Qt
 * meta type. Comparison and text follow the same ranking: components count from the lowest key up,
 * and keys above 13 are ignored. The cases therefore write keys as plain numbers, which keeps
 * order and limit visible.
 */
#include "fwup/core/updater_status.h"
#include "fwup/core/upgradeable_component.h"
#include "fwup/core/version.h"

#include <QDataStream>
#include <QIODevice>
#include <QVariant>

#include <gtest/gtest.h>

using fwup::ComponentVersions;
using fwup::UpgradeableComponent;
using fwup::Version;

namespace {

// Makes a key from its number, whether or not the enumeration has a name for it.
constexpr auto component(int key)
{
    return static_cast<UpgradeableComponent>(key);
}

TEST(Version, OrdersMajorThenMinorThenPatch)
{
    // The extra parentheses keep the preprocessor from splitting the braces at their commas. The
    // minor number decides before the patch: 10 with patch 255 is still below 11 with patch 0.
    EXPECT_LT((Version{6, 10, 255}), (Version{6, 11, 0}));
    // Numbers are compared, not text, where "10" would sort before "9".
    EXPECT_GT((Version{10, 0, 0}), (Version{9, 255, 255}));
    EXPECT_LT((Version{1, 2, 3}), (Version{1, 2, 4}));
    EXPECT_EQ((Version{1, 2, 3}), (Version{1, 2, 3}));
    EXPECT_EQ(Version{}, (Version{0, 0, 0}));
}

TEST(Version, PrintsAsThreeDecimalNumbers)
{
    EXPECT_EQ(fwup::to_string({0, 0, 0}), "0.0.0");
    EXPECT_EQ(fwup::to_string({1, 2, 3}), "1.2.3");
    EXPECT_EQ(fwup::to_string({255, 0, 7}), "255.0.7");
    EXPECT_EQ(fwup::to_string({255, 255, 255}), "255.255.255");
}

TEST(VersionRange, IncludesBothEnds)
{
    // With 255.255.255 as its upper end the range is open upward; 6.10.255 is the last version
    // below it.
    fwup::VersionRange const upward{{6, 11, 0}, {255, 255, 255}};
    EXPECT_TRUE(upward.contains({6, 11, 0}));
    EXPECT_TRUE(upward.contains({255, 255, 255}));
    EXPECT_FALSE(upward.contains({6, 10, 255}));

    fwup::VersionRange const single{{1, 2, 3}, {1, 2, 3}};
    EXPECT_TRUE(single.contains({1, 2, 3}));
    EXPECT_FALSE(single.contains({1, 2, 4}));

    // The ends are reversed, so nothing lies inside, not even 1.5.0, which is between the two.
    fwup::VersionRange const empty{{2, 0, 0}, {1, 0, 0}};
    EXPECT_FALSE(empty.contains({1, 5, 0}));
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores. The expected value is exactly -1, 0 or 1 for left against right.
struct ComparisonCase {
    char const* name;
    ComponentVersions left;
    ComponentVersions right;
    int expected;
};

// GoogleTest finds this through the argument's namespace and prints the case's name instead of its
// bytes.
void PrintTo(ComparisonCase const& c, std::ostream* out)
{
    *out << c.name;
}

class CompareComponentVersions : public ::testing::TestWithParam<ComparisonCase> {};

TEST_P(CompareComponentVersions, LowestDifferingKeyDecides)
{
    auto const& c = GetParam();
    EXPECT_EQ(fwup::compare_component_versions(c.left, c.right), c.expected);
    // Swapping the sides must flip the sign, so each case also covers its mirror image.
    EXPECT_EQ(fwup::compare_component_versions(c.right, c.left), -c.expected);
}

// A component that is present outranks a missing one, even at 0.0.0. In lowerKeyFirst only the
// left side has key 0, so the result is 1 and the 9.9.9 at key 1 no longer matters. Keys 14 and 20
// do not count, which makes that case 0, while key 13 still decides: 1.0.0 against 0.9.0 gives 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompareComponentVersions,
    ::testing::Values(
        ComparisonCase{"bothEmpty", {}, {}, 0},
        ComparisonCase{"onlyKeysAbove13", {{component(14), {1, 0, 0}}}, {{component(20), {2, 0, 0}}}, 0},
        ComparisonCase{"olderControlPod", {{component(8), {6, 10, 255}}}, {{component(8), {6, 11, 0}}}, -1},
        ComparisonCase{"extraComponentDecides",
                       {{component(8), {1, 0, 0}}, {component(10), {1, 0, 0}}},
                       {{component(8), {1, 0, 0}}},
                       1},
        ComparisonCase{"lowerKeyFirst", {{component(0), {0, 0, 0}}}, {{component(1), {9, 9, 9}}}, 1},
        ComparisonCase{"zeroVersionOutranksAbsence", {{component(0), {0, 0, 0}}}, {}, 1},
        ComparisonCase{"equalMaps",
                       {{component(8), {3, 1, 0}}, {component(13), {1, 0, 0}}},
                       {{component(8), {3, 1, 0}}, {component(13), {1, 0, 0}}},
                       0},
        ComparisonCase{"key13StillCounts", {{component(13), {1, 0, 0}}}, {{component(13), {0, 9, 0}}}, 1}),
    [](auto const& info) { return std::string(info.param.name); });

TEST(ComponentVersionsText, JoinsTheRankedComponentsInKeyOrder)
{
    EXPECT_EQ(fwup::component_versions_text({}), "");
    // Key 10 is given first but printed second. Below, 0.0.0 is printed because the component is
    // present, and key 14 is dropped.
    EXPECT_EQ(fwup::component_versions_text({{component(10), {1, 4, 0}}, {component(8), {6, 0, 12}}}),
              "6.0.12-1.4.0");
    EXPECT_EQ(fwup::component_versions_text({{component(0), {0, 0, 0}}}), "0.0.0");
    EXPECT_EQ(fwup::component_versions_text({{component(13), {1, 2, 3}}, {component(14), {4, 5, 6}}}),
              "1.2.3");
}

TEST(UpdaterStatus, TravelsAsARegisteredMetaType)
{
    auto const type = QMetaType::fromType<fwup::UpdaterStatus>();
    EXPECT_STREQ(type.name(), "fwup::UpdaterStatus");
    EXPECT_TRUE(type.isEqualityComparable());
    EXPECT_TRUE(type.isOrdered());
    EXPECT_TRUE(type.hasRegisteredDataStreamOperators());

    QVariant const failure = QVariant::fromValue(fwup::UpdaterStatus::FAILURE);
    QVariant const success = QVariant::fromValue(fwup::UpdaterStatus::SUCCESS);
    // Success sorts before failure.
    EXPECT_EQ(QVariant::compare(success, failure), QPartialOrdering::Less);
    EXPECT_EQ(failure, QVariant::fromValue(fwup::UpdaterStatus::FAILURE));

    QByteArray bytes;
    {
        // The block ends the writing stream before the bytes are looked at.
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << fwup::UpdaterStatus::INCOMPLETE;
    }
    // The status travels as one byte without any header, so a wider underlying type would break
    // this format.
    EXPECT_EQ(bytes, QByteArray(1, '\x01'));
    QDataStream in(bytes);
    fwup::UpdaterStatus read{};
    in >> read;
    EXPECT_EQ(read, fwup::UpdaterStatus::INCOMPLETE);
}

} // namespace
