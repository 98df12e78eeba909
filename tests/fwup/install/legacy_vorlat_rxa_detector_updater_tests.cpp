/*
 * Drives LegacyVorlatRxaDetectorUpdater against an emulated Pellam detector on a fake HID bus and
 * checks how it ends, what progress it reports and which commands reach the pod.
 * LegacyDetectorIdentifier replaces the base fixture's identifier and presents that detector as a
 * legacy system, so a test can steer what the updater finds once the new firmware runs. Tests set
 * up the identifier and the pod first, then call install, which connects to the signals, starts
 * the updater and runs the event loop until it finishes. Two parameterized suites cover the
 * verdicts after an update and the jobs refused at the start.
 */
#include "cvsw/vorlat/control/command_ids.h"
#include "fwup/firmware/legacy_system_update.h"
#include "fwup/identification/rxa_and_tamber_system_identity.h"
#include "fwup/install/legacy_vorlat_rxa_detector_updater.h"
#include "tests/fwup/identification/legacy_module.h"
#include "tests/fwup/install/install_fixture.h"
#include "tests/support/message_capture.h"

#include <QElapsedTimer>
#include <QObject>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

namespace {

using cvu::test::DetectorOnBus;
using cvu::test::EmulatedPellamDetector;
using cvu::test::MessageCapture;
using fwup::DetectorType;
using fwup::LegacySystemIdentity;
using fwup::LegacySystemUpdate;
using fwup::UpdaterStatus;
using fwup::UpgradeableComponent;
using fwup::Version;
namespace file_id = cvsw::corvane::file_id;
namespace product_type = cvsw::vorlat::product_type;
namespace command_id = cvsw::vorlat::control::command_id;

constexpr DetectorType TYPE = DetectorType::VORNIK_MODEL_1;
constexpr DetectorType OTHER_TYPE = DetectorType::VORNIK_MODEL_2;
// The default job is a downgrade, 6.1.2 to 6.0.0. The two must differ, because the identifier
// tells new firmware from old by the version alone.
constexpr Version INSTALLED{6, 1, 2};
constexpr Version TARGET{6, 0, 0};
constexpr std::chrono::milliseconds CHUNK_TIMEOUT{1000};

fwup::LegacyRxaUpdateTiming const SHORT_TIMING{30, 50, fwup::BootloaderFilePutTiming{100},
                                               fwup::SettingsMigrationTiming{{3, 100, 100, 20, 10}}};
// Two adjoining version ranges. The storing tests go from 6.11.0, in the second, to 6.10.3, in the
// first, and so cross the border between them.
fwup::SettingsRecordTable const PELLAM_TABLE{{{{5, 12, 0}, {6, 10, 255}}, 1},
                                             {{{6, 11, 0}, {255, 255, 255}}, 2}};

// Identifies the emulated detector as an older pod-and-detector system, the pod being one module of it:
// of one detector type before the update and perhaps of another on the new firmware. After its first
// identifications on the new firmware (the relocation's) it may find another system there, or nothing.
class LegacyDetectorIdentifier : public fwup::DetectorIdentifier {
public:
    enum class Later { ITSELF, ANOTHER_SYSTEM, NOTHING };

    std::unique_ptr<fwup::ISystemIdentity> identifyDetector(QString const& location) override
    {
        auto const found = pellam_.identifyDetector(location);
        auto const* system = dynamic_cast<fwup::RxaAndTamberSystemIdentity const*>(found.get());
        if (!system)
            return nullptr;
        auto module = system->rxaIdentity();
        auto type = typeBefore;
        // A module without a software version compares unequal, so it is reported with typeBefore
        // and does not count as an identification on the new firmware.
        if (module.softwareVersion == newVersion) {
            type = typeAfter;
            // The counter rises here, once per identification on new firmware, and the next
            // condition reads it without counting again. With itselfOnNewFirmware at 1 the first
            // call compares 1 > 1 and reports the real system; the second compares 2 > 1, and
            // later applies.
            if (++identificationsOnNewFirmware_ > itselfOnNewFirmware && later == Later::NOTHING)
                return nullptr;
            if (identificationsOnNewFirmware_ > itselfOnNewFirmware && later == Later::ANOTHER_SYSTEM)
                module.serialNumber = QStringLiteral("ffeeddccbbaa99887766554433221100");
        }
        // Just one of the two is filled, so the system has a single module, in the slot
        // asDetectorModule chooses.
        std::optional<fwup::RxaComponentIdentity> pod;
        std::optional<fwup::RxaComponentIdentity> detector;
        (asDetectorModule ? detector : pod) = module;
        return std::make_unique<LegacySystemIdentity>(type, pod, detector, false);
    }

    // Has to equal the version the emulated pod takes up, or typeAfter and later never apply;
    // setTarget sets both.
    Version newVersion = TARGET;
    DetectorType typeBefore = TYPE;
    DetectorType typeAfter = TYPE;
    Later later = Later::ITSELF;
    int itselfOnNewFirmware = 1;
    bool asDetectorModule = false;

private:
    fwup::PellamDetectorIdentifier pellam_{std::nullopt};
    int identificationsOnNewFirmware_ = 0;
};

LegacySystemIdentity pod_system(bool speculative = false, Version installed = INSTALLED,
                                DetectorType type = TYPE)
{
    return {type, cvu::test::legacy_module(DetectorOnBus::POD_SERIAL, installed, 3, 4242), std::nullopt,
            speculative};
}

struct Outcome {
    bool accepted = false;
    std::size_t finishedWithinStart = 0;
    std::vector<UpdaterStatus> finished;
    std::vector<std::pair<bool, int>> progress;
};

struct LegacyUpdaterTest : cvu::test::DetectorFixture {
    LegacyUpdaterTest()
    {
        // The base fixture has registered a plain Pellam identifier; with it withdrawn,
        // identifications go to the legacy one, already registered by the member below when this
        // body runs.
        identifier.reset();
        detector.pod().setFilesForNewFirmware({file_id::CONTROL_POD_FIRMWARE});
        setTarget(TARGET);
        // Byte i is (i * 31 + i / 256 + 5) & 0xFF: bytes 0 and 1 are 5 and 36, and byte 256 is 6,
        // so the pattern does not simply repeat every 256 bytes.
        firmware = patterned(3000, 5);
    }

    void setTarget(Version version)
    {
        detector.pod().setNewFirmwareVersion(version.major, version.minor, version.patch);
        legacyIdentifier->newVersion = version;
    }
    // The file is written from firmware at the moment of the call. A job made in the argument list
    // of install lives until install returns, thus through the whole run.
    LegacySystemUpdate update(fwup::ComponentVersions versions = {{UpgradeableComponent::POD, TARGET}})
    {
        return {writeFile("legacy.rxa", firmware), std::move(versions)};
    }
    // Runs one installation to its end, and a while beyond to see nothing follows.
    Outcome install(fwup::LegacyVorlatRxaDetectorUpdater& with, fwup::ISystemIdentity const& identity,
                    fwup::ISystemUpdate const& job, QString const& location)
    {
        Outcome outcome;
        // Receiver of both connections. Its destruction at the return cuts them, so a late signal
        // cannot reach the local outcome.
        QObject context;
        QObject::connect(&with, &fwup::DetectorUpdater::finished, &context,
                         [&](UpdaterStatus status) { outcome.finished.push_back(status); });
        QObject::connect(
            &with, &fwup::DetectorUpdater::updateProgress, &context,
            [&](bool determinate, int percent) { outcome.progress.emplace_back(determinate, percent); });
        // The connections must stand before this call: for a missing firmware file the busy
        // display is reported before startUpdate returns.
        outcome.accepted = with.startUpdate(identity, location, job);
        outcome.finishedWithinStart = outcome.finished.size();
        if (outcome.accepted) {
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return !outcome.finished.empty(); }, cvu::test::INSTALL_WAIT_LIMIT_MS));
            QTest::qWait(200);
        }
        return outcome;
    }
    Outcome install(fwup::ISystemIdentity const& identity, fwup::ISystemUpdate const& job)
    {
        return install(updater, identity, job, detector.location());
    }
    std::size_t podCommands(std::uint16_t id) const
    {
        return logged(EmulatedPellamDetector::Unit::POD, id).size();
    }
    // Failure and success share this frame: accepted, no ending inside startUpdate, then one
    // ending only, with the busy display at 0 first and at 100 last. Comparing with a one-element
    // vector checks count and status together.
    void expectOneEnding(Outcome const& outcome, UpdaterStatus status)
    {
        EXPECT_TRUE(outcome.accepted);
        EXPECT_EQ(outcome.finishedWithinStart, 0u);
        EXPECT_EQ(outcome.finished, std::vector<UpdaterStatus>{status});
        ASSERT_FALSE(outcome.progress.empty());
        EXPECT_EQ(outcome.progress.front(), (std::pair<bool, int>{false, 0}));
        EXPECT_EQ(outcome.progress.back(), (std::pair<bool, int>{false, 100}));
    }

    QSharedPointer<LegacyDetectorIdentifier> legacyIdentifier =
        QSharedPointer<LegacyDetectorIdentifier>::create();
    cvu::test::ScopedRegistration<fwup::DetectorIdentifier> legacyRegistration{
        fwup::global_detector_identifier_registry(), legacyIdentifier};
    QByteArray firmware;
    // The empty braces are the settings table, so this updater has no settings to store; the true
    // accepts speculative updates.
    fwup::LegacyVorlatRxaDetectorUpdater updater{TYPE,
                                                 product_type::PELLAM_CONTROL_POD_BOOTLOADER,
                                                 product_type::PELLAM_CONTROL_POD,
                                                 {},
                                                 CHUNK_TIMEOUT,
                                                 true,
                                                 SHORT_TIMING};
};

using Later = LegacyDetectorIdentifier::Later;

struct CheckCase {
    char const* name;
    DetectorType typeAfter;
    // Whether the identity before the update was marked speculative; acceptSpeculative is the
    // updater's side, and an INCOMPLETE ending needs both.
    bool speculative;
    bool acceptSpeculative;
    Later later;
    UpdaterStatus status;
    std::vector<char const*> texts;
};

struct LegacyUpdaterChecks : LegacyUpdaterTest, testing::WithParamInterface<CheckCase> {};

// The file goes onto the pod in every case; what the system is afterwards decides the outcome.
TEST_P(LegacyUpdaterChecks, TheSystemFoundAfterTheUpdateDecidesTheOutcome)
{
    auto const& check = GetParam();
    legacyIdentifier->typeAfter = check.typeAfter;
    legacyIdentifier->later = check.later;
    fwup::LegacyVorlatRxaDetectorUpdater judging(TYPE, product_type::PELLAM_CONTROL_POD_BOOTLOADER,
                                                 product_type::PELLAM_CONTROL_POD, {}, CHUNK_TIMEOUT,
                                                 check.acceptSpeculative, SHORT_TIMING);
    MessageCapture messages;

    auto const outcome = install(judging, pod_system(check.speculative), update(), detector.location());
    expectOneEnding(outcome, check.status);
    EXPECT_EQ(complete_file(detector.pod(), file_id::CONTROL_POD_FIRMWARE), firmware);
    for (auto const* text : check.texts)
        EXPECT_TRUE(messages.contains(text)) << text;
    // An empty text list would not notice a wrongly reported speculation, so its message is
    // required to be absent from the other outcomes.
    if (check.status != UpdaterStatus::INCOMPLETE) {
        EXPECT_FALSE(messages.contains("Looks like the previous update was a speculative update"));
    }
}

// With the type going from TYPE to OTHER_TYPE, a speculative identity and an accepting updater
// give INCOMPLETE; take away either and it is FAILURE. Another serial number fails even with both.
// The last two rows let the first identification on new firmware succeed, so that the pod is found
// again and the check after it is what fails.
INSTANTIATE_TEST_SUITE_P(
    Checks, LegacyUpdaterChecks,
    testing::Values(
        CheckCase{"SameSystemSameType", TYPE, false, true, Later::ITSELF, UpdaterStatus::SUCCESS, {}},
        CheckCase{"AnotherTypeAfterASpeculation",
                  OTHER_TYPE,
                  true,
                  true,
                  Later::ITSELF,
                  UpdaterStatus::INCOMPLETE,
                  {"Looks like the previous update was a speculative update, entering"}},
        CheckCase{"AnotherTypeAfterASpeculationNotAccepted",
                  OTHER_TYPE,
                  true,
                  false,
                  Later::ITSELF,
                  UpdaterStatus::FAILURE,
                  {"Looking for VORNIK_MODEL_1 but found VORNIK_MODEL_2"}},
        CheckCase{"AnotherTypeWithoutASpeculation",
                  OTHER_TYPE,
                  false,
                  true,
                  Later::ITSELF,
                  UpdaterStatus::FAILURE,
                  {"Looking for VORNIK_MODEL_1 but found VORNIK_MODEL_2"}},
        CheckCase{"AnotherPhysicalSystem",
                  TYPE,
                  true,
                  true,
                  Later::ANOTHER_SYSTEM,
                  UpdaterStatus::FAILURE,
                  {"After the update we found a system that isn't the same physical system."}},
        CheckCase{"NoSystemIdentified",
                  TYPE,
                  false,
                  true,
                  Later::NOTHING,
                  UpdaterStatus::FAILURE,
                  {"After the update no system could be identified at"}}),
    [](auto const& info) { return info.param.name; });

TEST_F(LegacyUpdaterTest, AnotherSystemWhereThePodComesBackIsNeverTakenForIt)
{
    // With 0 the very first identification on new firmware compares 1 > 0 and shows another serial
    // number, so the search for the returning pod never meets it.
    legacyIdentifier->itselfOnNewFirmware = 0;
    legacyIdentifier->later = Later::ANOTHER_SYSTEM;
    // The search has to run out here, so the first timing value is 3 instead of the 30 in
    // SHORT_TIMING.
    fwup::LegacyVorlatRxaDetectorUpdater searching(
        TYPE, product_type::PELLAM_CONTROL_POD_BOOTLOADER, product_type::PELLAM_CONTROL_POD, {},
        CHUNK_TIMEOUT, true, fwup::LegacyRxaUpdateTiming{3, 50, fwup::BootloaderFilePutTiming{100}});
    MessageCapture messages;

    auto const outcome = install(searching, pod_system(), update(), detector.location());
    expectOneEnding(outcome, UpdaterStatus::FAILURE);
    EXPECT_TRUE(messages.contains("Exceeded retries"));
    // Absent, because the failure has to come from the search and not from the check that follows
    // a successful one.
    EXPECT_FALSE(messages.contains("After the update we found"));
}

TEST_F(LegacyUpdaterTest, TheDetectorModuleIsUpdatedWhenThePodsVersionIsZero)
{
    legacyIdentifier->asDetectorModule = true;
    LegacySystemIdentity const system(TYPE, std::nullopt,
                                      cvu::test::legacy_module(POD_SERIAL, INSTALLED, 3, 4242), false);
    // A zero version counts as no update for that module, so naming both leaves one to do.
    auto const outcome = install(
        system, update({{UpgradeableComponent::POD, Version{}}, {UpgradeableComponent::DETECTOR, TARGET}}));
    expectOneEnding(outcome, UpdaterStatus::SUCCESS);
    EXPECT_EQ(complete_file(detector.pod(), file_id::CONTROL_POD_FIRMWARE), firmware);
}

TEST_F(LegacyUpdaterTest, TheFilePutReportsItsProgressBetweenTheBusyEnds)
{
    auto const outcome = install(pod_system(), update());
    expectOneEnding(outcome, UpdaterStatus::SUCCESS);
    // The busy ends, (false, 0) and (false, 100), are left out, so the closing 100 has to come
    // from the file put itself.
    std::vector<int> percents;
    for (auto const& [determinate, percent] : outcome.progress)
        if (determinate)
            percents.push_back(percent);
    ASSERT_FALSE(percents.empty());
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.back(), 100);
}

TEST_F(LegacyUpdaterTest, SettingsTheOlderSoftwareNeedsAreStoredBeforeTheFileIsPut)
{
    constexpr Version OLDER{6, 10, 3};
    // The pod must come back as 6.10.3, the version in the job, or the identifier would not see
    // new firmware.
    setTarget(OLDER);
    fwup::LegacyVorlatRxaDetectorUpdater storing(TYPE, product_type::PELLAM_CONTROL_POD_BOOTLOADER,
                                                 product_type::PELLAM_CONTROL_POD, PELLAM_TABLE,
                                                 CHUNK_TIMEOUT, true, SHORT_TIMING);
    auto const outcome = install(storing, pod_system(false, {6, 11, 0}),
                                 update({{UpgradeableComponent::POD, OLDER}}), detector.location());
    expectOneEnding(outcome, UpdaterStatus::SUCCESS);
    EXPECT_EQ(detector.pod().storedSettingsRecordMajor(), 6);
    auto const store = logged(EmulatedPellamDetector::Unit::POD, command_id::STORE_USER_SETTINGS_RECORD);
    auto const put = logged(EmulatedPellamDetector::Unit::POD, command_id::FILE_PUT_LPD);
    ASSERT_FALSE(store.empty());
    ASSERT_FALSE(put.empty());
    // Last store against first put: no store may come after the file has begun to arrive.
    EXPECT_LT(store.back().atMs, put.front().atMs);
}

TEST_F(LegacyUpdaterTest, SettingsThatMustBeStoredAndCannotBeStopTheInstallationBeforeAnyFileIsPut)
{
    detector.pod().setSettingsStoreSupported(false);
    MessageCapture messages;
    fwup::LegacyVorlatRxaDetectorUpdater storing(TYPE, product_type::PELLAM_CONTROL_POD_BOOTLOADER,
                                                 product_type::PELLAM_CONTROL_POD, PELLAM_TABLE,
                                                 CHUNK_TIMEOUT, true, SHORT_TIMING);

    // Crosses the same border as the test above. It needs no setTarget, as no file is put and the
    // pod keeps its software.
    auto const outcome = install(storing, pod_system(false, {6, 11, 0}),
                                 update({{UpgradeableComponent::POD, {6, 10, 3}}}), detector.location());
    expectOneEnding(outcome, UpdaterStatus::FAILURE);
    EXPECT_EQ(podCommands(command_id::FILE_PUT_LPD), 0u);
    EXPECT_TRUE(messages.contains("The user settings were not stored: the module is not updated"));
}

// Whichever step fails first and however fast it answers, the one ending comes from the event loop.
TEST_F(LegacyUpdaterTest, AnUnreachablePodEndsInOneFailureAfterStartReturns)
{
    QString const nowhere = "HID::0x1a2b::0x1111::/dev/none";
    // With the empty table there are no settings to store, so a later step is the first to meet
    // the missing pod; with PELLAM_TABLE the settings come first.
    for (auto const& table : {fwup::SettingsRecordTable{}, PELLAM_TABLE}) {
        fwup::LegacyVorlatRxaDetectorUpdater failing(TYPE, product_type::PELLAM_CONTROL_POD_BOOTLOADER,
                                                     product_type::PELLAM_CONTROL_POD, table, CHUNK_TIMEOUT,
                                                     true, SHORT_TIMING);
        auto const outcome = install(failing, pod_system(false, {6, 11, 0}),
                                     update({{UpgradeableComponent::POD, {6, 10, 3}}}), nowhere);
        expectOneEnding(outcome, UpdaterStatus::FAILURE);
    }
}

struct RefusalCase {
    char const* name;
    // A function and not the identity itself: a unique_ptr would make the case uncopyable, and the
    // rows yield different classes.
    std::function<std::unique_ptr<fwup::ISystemIdentity>()> identity;
    fwup::ComponentVersions versions;
    // Whether the refusal blames the choice of module; a wrong detector type or kind of identity
    // is refused without that warning.
    bool warned;
};

struct LegacyUpdaterRefusals : LegacyUpdaterTest, testing::WithParamInterface<RefusalCase> {};

TEST_P(LegacyUpdaterRefusals, AJobItCannotDoIsRefusedWithoutASignal)
{
    auto const identity = GetParam().identity();
    MessageCapture messages;
    auto const outcome = install(*identity, update(GetParam().versions));
    EXPECT_FALSE(outcome.accepted);
    EXPECT_TRUE(outcome.progress.empty());
    EXPECT_EQ(
        messages.contains("Either both Software versions are invalid or present which is not acceptable"),
        GetParam().warned);
    EXPECT_TRUE(detector.commandLog().empty());
}

fwup::ComponentVersions const POD_ONLY{{UpgradeableComponent::POD, TARGET}};

// An acceptable job gives a nonzero version to exactly one of POD and DETECTOR, and the system has
// that module. BothModules names two; NeitherModule has a zero pod version, and
// CONTROL_POD_SOFTWARE counts for neither; the last row asks for a detector module that pod_system
// leaves empty.
INSTANTIATE_TEST_SUITE_P(
    Refusals, LegacyUpdaterRefusals,
    testing::Values(
        RefusalCase{"AnotherDetectorType", [] { return pod_system(false, INSTALLED, OTHER_TYPE).clone(); },
                    POD_ONLY, false},
        RefusalCase{"AnotherKindOfIdentity",
                    [] {
                        // Same module and type as an acceptable system, so its class alone is the
                        // ground for refusal.
                        return std::make_unique<fwup::RxaAndTamberSystemIdentity>(
                            std::nullopt,
                            cvu::test::legacy_module(DetectorOnBus::POD_SERIAL, INSTALLED, 3, 4242), TYPE);
                    },
                    POD_ONLY, false},
        RefusalCase{"BothModules",
                    [] { return pod_system().clone(); },
                    {{UpgradeableComponent::POD, TARGET}, {UpgradeableComponent::DETECTOR, TARGET}},
                    true},
        RefusalCase{
            "NeitherModule",
            [] { return pod_system().clone(); },
            {{UpgradeableComponent::POD, Version{}}, {UpgradeableComponent::CONTROL_POD_SOFTWARE, TARGET}},
            true},
        RefusalCase{"AModuleTheSystemLacks",
                    [] { return pod_system().clone(); },
                    {{UpgradeableComponent::DETECTOR, TARGET}},
                    true}),
    [](auto const& info) { return info.param.name; });

TEST_F(LegacyUpdaterTest, AnUpdateOfAnotherKindIsRefusedWithoutASignal)
{
    // Its versions are the acceptable ones, leaving the class as the only reason to refuse.
    struct OtherUpdate : fwup::ISystemUpdate {
        fwup::ComponentVersions versions() const override { return POD_ONLY; }
    };
    auto const outcome = install(pod_system(), OtherUpdate{});
    EXPECT_FALSE(outcome.accepted);
    EXPECT_TRUE(outcome.progress.empty());
}

TEST_F(LegacyUpdaterTest, AMissingFirmwareFileIsRefusedAfterTheBusyDisplay)
{
    LegacySystemUpdate const missing(folder.filePath("gone.rxa"), POD_ONLY);
    MessageCapture messages;
    auto const outcome = install(pod_system(), missing);
    EXPECT_FALSE(outcome.accepted);
    // Unlike the other refusals this one has shown the busy display, at 0, and no closing 100
    // follows.
    EXPECT_EQ(outcome.progress, (std::vector<std::pair<bool, int>>{{false, 0}}));
    EXPECT_TRUE(messages.contains("Caught request to perform update with non-existant firmware:"));
    EXPECT_TRUE(messages.contains("gone.rxa"));
}

TEST_F(LegacyUpdaterTest, AnUpdaterDestroyedWhileItRunsStaysSilent)
{
    auto owned = std::make_unique<fwup::LegacyVorlatRxaDetectorUpdater>(
        TYPE, product_type::PELLAM_CONTROL_POD_BOOTLOADER, product_type::PELLAM_CONTROL_POD,
        fwup::SettingsRecordTable{}, CHUNK_TIMEOUT, true, SHORT_TIMING);
    int finished = 0;
    // No context object is given, so the connection lasts until the updater is gone and would
    // count even a signal from its destructor.
    QObject::connect(owned.get(), &fwup::DetectorUpdater::finished, [&] { ++finished; });
    auto const job = update();
    ASSERT_TRUE(owned->startUpdate(pod_system(), detector.location(), job));
    // Waits for the first put command, so that the destruction falls into a running transfer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return podCommands(command_id::FILE_PUT_LPD) > 0; },
                                cvu::test::INSTALL_WAIT_LIMIT_MS));
    owned.reset();
    // Runs the event loop so that work still queued at the destruction gets its chance to show.
    QTest::qWait(1000);
    EXPECT_EQ(finished, 0);
}

TEST_F(LegacyUpdaterTest, AtItsOwnTimingsTheModuleIsUpdatedAndFoundAgain)
{
    fwup::LegacyVorlatRxaDetectorUpdater ownTimings(TYPE, product_type::PELLAM_CONTROL_POD_BOOTLOADER,
                                                    product_type::PELLAM_CONTROL_POD, {},
                                                    std::chrono::milliseconds(10000), true);
    QElapsedTimer clock;
    clock.start();
    auto const outcome = install(ownTimings, pod_system(), update(), detector.location());
    expectOneEnding(outcome, UpdaterStatus::SUCCESS);
    EXPECT_EQ(complete_file(detector.pod(), file_id::CONTROL_POD_FIRMWARE), firmware);
    // A lower bound, showing that the updater's own waits were kept; install's extra 200 ms count
    // in the elapsed time as well.
    EXPECT_GE(clock.elapsed(), fwup::BootloaderFilePutTiming::APPLICATION_START_WAIT_MS +
                                   2 * fwup::LegacyRxaUpdateTiming::RELOCATION_INTERVAL_MS);
}

} // namespace
