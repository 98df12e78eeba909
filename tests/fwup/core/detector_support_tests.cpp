/*
 * Checks that functions registered before main run in registration order with the configuration
 * they are given, and that the global registries are single lists in insertion order. The test
 * families write to registration_order() when they register and to visits() when they run, and the
 * first test compares the two.
 */
#include "detector_support_registrations.h"
#include "fwup/contracts/detector_locator.h"
#include "fwup/core/detector_support.h"
#include "fwup/core/global_registries.h"

#include <gtest/gtest.h>

namespace {

TEST(DetectorSupport, StaticRegistrationsRunInOrderWithTheConfiguration)
{
    // C++ leaves the order of static initialisation across translation units open, so the count is
    // fixed here and the expected order is taken from what was recorded.
    ASSERT_EQ(registration_order().size(), 2);

    fwup::ApplicationConfiguration const configuration{QDir::temp(), QUrl("http://127.0.0.1:1/"), true};
    visits().clear();
    fwup::for_each_supported_detector(
        [&](fwup::DetectorSupportFunction const& registration) { registration(configuration); });

    QStringList expected;
    for (auto const& family : registration_order())
        expected << family + QStringLiteral(":http://127.0.0.1:1/");
    EXPECT_EQ(visits(), expected);
}

class NamedLocator : public fwup::DetectorLocator {
public:
    explicit NamedLocator(QString name)
        : name_(std::move(name))
    {
    }
    QStringList getConnectedDetectors() override { return {name_}; }

private:
    QString name_;
};

TEST(Registries, AreOneListEachThatKeepsInsertionOrder)
{
    auto& registry = fwup::global_detector_locator_registry();
    EXPECT_EQ(&registry, &fwup::global_detector_locator_registry());

    // The registry is shared by the whole process, so the test starts from an empty one and leaves
    // it empty.
    registry.clear();
    for (auto const* name : {"first", "second", "third"})
        registry.append(QSharedPointer<NamedLocator>::create(name));

    QStringList order;
    for (auto const& locator : std::as_const(fwup::global_detector_locator_registry()))
        order << locator->getConnectedDetectors();
    EXPECT_EQ(order, (QStringList{"first", "second", "third"}));
    // Three locators were added, yet this list stays empty: the two registries do not share
    // storage.
    EXPECT_TRUE(fwup::global_detector_identifier_registry().isEmpty());
    registry.clear();
}

} // namespace
