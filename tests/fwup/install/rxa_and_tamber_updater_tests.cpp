/*
 * Tests the arithmetic of the overall progress and the ways in which the updater turns a run down.
 * An identity of the wrong class is refused by the return value of startUpdate() and no signal
 * follows. A wrong update, or a file list builder that says no, is found out after the run was
 * accepted, so it ends through the finished signal with a failure. The updater works from the
 * event loop, which is why the tests spy on its signals and wait a little longer than needed to
 * catch a second ending.
 */
#include "fwup/firmware/rxa_and_tamber_image_extractor.h"
#include "fwup/identification/pellam_detector_identifier.h"
#include "fwup/identification/rxa_and_tamber_system_identity.h"
#include "fwup/install/rxa_and_tamber_updater.h"
#include "tests/fwup/install/install_fixture.h"
#include "tests/support/message_capture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using cvu::test::MessageCapture;
using fwup::Percent;
using fwup::UpdaterStatus;
namespace product_type = cvsw::vorlat::product_type;

TEST(InstallationProgress, TheApplicationPathWeighsTheTamberImagesAgainstThePodsFileUpToTheTransfersEnd)
{
    // A pod file of 3000 bytes and Tamber images of 1000: the module covers the first quarter of the
    // transfers, which end at 95; the steps after them have the last few percent.
    ASSERT_EQ(fwup::APPLICATION_TRANSFER_END_PERCENT, 95);
    // The flag says whether the pod's file is being sent. While it is false, the module's share
    // counts: at 50 percent, 500 of 4000 bytes times 95 is 11.875, cut to 11; at 100 percent, 1000
    // of 4000 gives 23.75, cut to 23.
    EXPECT_EQ(fwup::application_path_percent(3000, 1000, false, Percent(0)), 0);
    EXPECT_EQ(fwup::application_path_percent(3000, 1000, false, Percent(50)), 11);
    EXPECT_EQ(fwup::application_path_percent(3000, 1000, false, Percent(100)), 23);
    // The pod's phase starts on the value at which the module's ended, so the display does not
    // jump back. Halfway, 1000 + 1500 of 4000 bytes times 95 is 59.375, cut to 59.
    EXPECT_EQ(fwup::application_path_percent(3000, 1000, true, Percent(0)), 23);
    EXPECT_EQ(fwup::application_path_percent(3000, 1000, true, Percent(50)), 59);
    EXPECT_EQ(fwup::application_path_percent(3000, 1000, true, Percent(100)), 95);
    // Without any bytes there is nothing to weigh and a division by the total must be avoided. The
    // phase's own percentage is scaled to the transfers' end instead: 40 percent of 95 is 38.
    EXPECT_EQ(fwup::application_path_percent(0, 0, true, Percent(40)), 38);
}

TEST(InstallationProgress, TheBootloaderPathGivesEachPhaseItsShare)
{
    // Both phases have 45 points whatever the file sizes: 50 percent of the first is 22.5, cut to
    // 22, and 50 percent of the second is 45 + 22.5, cut to 67. The second phase ends at 90, which
    // leaves ten points for what comes after it.
    EXPECT_EQ(fwup::bootloader_path_percent(false, Percent(50)), 22);
    EXPECT_EQ(fwup::bootloader_path_percent(false, Percent(100)), 45);
    EXPECT_EQ(fwup::bootloader_path_percent(true, Percent(0)), 45);
    EXPECT_EQ(fwup::bootloader_path_percent(true, Percent(50)), 67);
    EXPECT_EQ(fwup::bootloader_path_percent(true, Percent(100)), 90);
}

// Names the pod's serial, but is no identity of a control pod and Tamber module.
class OtherIdentity final : public fwup::ISystemIdentity {
public:
    fwup::ComponentVersions versions() const override { return {}; }
    // Detector type and serial are plausible for the detector on the bus, so the class of the
    // object is what the updater has to refuse.
    fwup::DetectorType detectorType() const override { return fwup::DetectorType::PELLAM_MODEL_1; }
    QString serialNumber() const override { return cvu::test::DetectorOnBus::POD_SERIAL; }
    bool isSameSystem(ISystemIdentity const&) const override { return false; }
    std::optional<bool> componentsValid() const override { return std::nullopt; }
    std::unique_ptr<ISystemIdentity> clone() const override { return std::make_unique<OtherIdentity>(); }
    bool operator==(ISystemIdentity const&) const override { return false; }
};

// An update of a class the updater does not handle. It has no versions and serves to make an
// accepted run end early.
class OtherUpdate final : public fwup::ISystemUpdate {
public:
    fwup::ComponentVersions versions() const override { return {}; }
};

// Identifies the emulated detector before each test, so that the updater gets a real identity of
// the class it expects.
struct RxaAndTamberUpdaterTest : cvu::test::DetectorFixture {
    RxaAndTamberUpdaterTest()
    {
        auto found = fwup::PellamDetectorIdentifier(std::nullopt).identifyDetector(detector.location());
        // The identifier returns the general interface, while the fixture keeps the concrete
        // class; the cast checks the kind before the copy. With another kind, or none, the pointer
        // stays null and the expectation below reports it.
        if (auto const* pellam = dynamic_cast<fwup::RxaAndTamberSystemIdentity const*>(found.get()))
            identity = std::make_unique<fwup::RxaAndTamberSystemIdentity>(*pellam);
        EXPECT_TRUE(identity) << "the detector was not identified";
    }

    // Builds an updater with short pump and relocation intervals to keep the tests quick; the
    // remaining timings keep their defaults. The builder passed in decides which files a run would
    // send.
    fwup::RxaAndTamberUpdater makeUpdater(fwup::RxaAndTamberUpdater::FileListBuilder builder)
    {
        fwup::RxaAndTamberUpdateTiming timing;
        timing.pumpIntervalMs = 20;
        timing.relocationIntervalMs = 50;
        // The braces construct the updater directly in the caller's variable. This matters because
        // a QObject can be neither copied nor moved.
        return {product_type::PELLAM_CONTROL_POD_BOOTLOADER,
                product_type::PELLAM_CONTROL_POD,
                std::move(builder),
                std::make_shared<fwup::PellamDetectorIdentifier>(std::nullopt),
                {},
                timing};
    }

    std::unique_ptr<fwup::RxaAndTamberSystemIdentity> identity;
    fwup::RxaAndTamberSystemUpdate update{{6, 2, 0}, {1, 4, 2}};
};

TEST_F(RxaAndTamberUpdaterTest, AnIdentityOfAnotherKindIsNotTaken)
{
    MessageCapture messages;
    auto updater = makeUpdater([](fwup::FileList&, fwup::ISystemUpdate const&) { return true; });
    QSignalSpy finished(&updater, &fwup::DetectorUpdater::finished);
    EXPECT_FALSE(updater.startUpdate(OtherIdentity(), detector.location(), update));
    EXPECT_TRUE(messages.contains("Unexpected identity"));
    // A refusal by return value is the whole answer. The wait gives a finished signal queued by
    // mistake the time to show up.
    QTest::qWait(200);
    EXPECT_EQ(finished.count(), 0);
}

// One reason for an accepted run to fail: what the builder returns, whether an OtherUpdate
// replaces the proper update, and a text the log must then contain.
struct Refusal {
    char const* name;
    bool builderAnswers;
    bool otherUpdate;
    char const* message;
};

struct RxaAndTamberUpdaterRefusals : RxaAndTamberUpdaterTest, testing::WithParamInterface<Refusal> {};

// Accepted, then refused by its path: the run still ends with one failure, from the event loop.
TEST_P(RxaAndTamberUpdaterRefusals, EndTheAcceptedRunWithOneFailure)
{
    MessageCapture messages;
    auto updater = makeUpdater([](fwup::FileList& files, fwup::ISystemUpdate const&) {
        // The list is filled even when the answer is no, so the test also shows that files from a
        // builder that declined are not sent.
        files = {{1, "never used"}};
        return GetParam().builderAnswers;
    });
    QSignalSpy finished(&updater, &fwup::DetectorUpdater::finished);
    QSignalSpy progress(&updater, &fwup::DetectorUpdater::updateProgress);
    OtherUpdate other;
    fwup::ISystemUpdate const& given =
        GetParam().otherUpdate ? static_cast<fwup::ISystemUpdate const&>(other) : update;
    ASSERT_TRUE(updater.startUpdate(*identity, detector.location(), given));
    // The caller must have the result of startUpdate() before it hears of the end. This also keeps
    // the wait below valid, as QSignalSpy::wait() looks for a new signal and would miss one
    // emitted earlier.
    EXPECT_EQ(finished.count(), 0);
    ASSERT_TRUE(finished.wait(30000));
    QTest::qWait(200);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.front().front().value<UpdaterStatus>(), UpdaterStatus::FAILURE);
    // Progress is closed at 100 after a failure too, so a display that follows it does not stop
    // halfway.
    EXPECT_EQ(progress.back(), (QList<QVariant>{false, 100}));
    EXPECT_TRUE(messages.contains(GetParam().message));
    // The run has to end before the first piece of a file goes to the pod.
    EXPECT_TRUE(
        logged(cvu::test::EmulatedPellamDetector::Unit::POD, cvsw::vorlat::control::command_id::FILE_PUT_LPD)
            .empty());
}

// Each case has one thing wrong: the first has a willing builder and a foreign update, the second
// a proper update and a builder that declines. The names become part of the test names, so they
// may contain only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Paths, RxaAndTamberUpdaterRefusals,
                         testing::Values(Refusal{"UpdateOfAnotherKind", true, true,
                                                 "Unexpected system update"},
                                         Refusal{"BuilderSaysNo", false, false, "IN APPLICATION"}),
                         [](auto const& info) { return std::string(info.param.name); });

TEST_F(RxaAndTamberUpdaterTest, AFinishedSlotThatThrowsDoesNotEndTheRunTwice)
{
    auto updater = makeUpdater([](fwup::FileList&, fwup::ISystemUpdate const&) { return true; });
    // Slots run in the order they were connected. The spy comes first and so records the signal
    // before the next slot throws.
    QSignalSpy finished(&updater, &fwup::DetectorUpdater::finished);
    QObject::connect(&updater, &fwup::DetectorUpdater::finished, &updater,
                     [](fwup::UpdaterStatus) { throw std::runtime_error("a slot of the caller"); });
    OtherUpdate other;
    // A foreign update is the shortest way to a finished signal, since no file has to be sent.
    ASSERT_TRUE(updater.startUpdate(*identity, detector.location(), other));
    ASSERT_TRUE(finished.wait(30000));
    // The exception leaves the slot through the updater's own emit. If the updater took it for a
    // failure of the run, a second finished signal would arrive during this wait.
    QTest::qWait(500);
    EXPECT_EQ(finished.count(), 1);
}

} // namespace
