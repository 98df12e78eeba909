/*
 * Drives the firmware update state machine by hand through initiateUpdateProcess(), poll() and
 * abortUpdateProcess(), with fakes in place of the hardware. A poll gathers the connected
 * locations and, when the list differs from the one remembered, has them identified; the number of
 * distinct systems and the catalog then decide the next state. Locators, identifiers and readiness
 * checkers sit in global registries, so a test steers the outcome by editing those. The log
 * collects state changes and take() empties it, so a comparison covers just what happened since
 * the previous take.
 */
#include "../../support/message_capture.h"
#include "state_machine_fixture.h"

#include <QSignalSpy>
#include <QTimer>

namespace cvu::test {
namespace {

using S = fwup::FirmwareUpdateStateMachine::State;
using Readiness = fwup::DetectorUpgradeReadinessChecker::ReadinessStatus;

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class StateMachineSearch : public StateMachineTest {};

TEST_F(StateMachineSearch, StartsIdleAndEntersSearchingWithOrderedSignals)
{
    // Polling alone does not leave IDLE; the search has to be requested first.
    machine->poll();
    EXPECT_EQ(state(), S::IDLE);
    EXPECT_TRUE(log.events.isEmpty());

    QSignalSpy changed(machine.get(), &fwup::FirmwareUpdateStateMachine::stateChanged);
    machine->initiateUpdateProcess();
    EXPECT_EQ(log.take(), step(S::IDLE, S::SEARCHING_FOR_DETECTOR));
    // Must be an ASSERT, because at(0) on an empty spy would read out of range.
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<S>(), S::SEARCHING_FOR_DETECTOR);

    machine->initiateUpdateProcess();
    EXPECT_TRUE(log.events.isEmpty()) << "re-entering a state emits nothing";
}

TEST_F(StateMachineSearch, AbortInIdleOnlyLogs)
{
    MessageCapture messages;
    machine->abortUpdateProcess();
    EXPECT_TRUE(messages.contains(QStringLiteral("Aborting update process - going idle.")));
    EXPECT_TRUE(log.events.isEmpty());
}

TEST_F(StateMachineSearch, EmptyLocatorOrIdentifierRegistryFailsWithSystemError)
{
    struct Case {
        char const* name;
        std::function<void()> empty;
        char const* message;
    };
    // Each case empties one registry while the other stays filled, so the failure can be traced to
    // that registry alone.
    std::vector<Case> const cases{
        {"locators", [] { fwup::global_detector_locator_registry().clear(); },
         "No locators available in global registry"},
        {"identifiers", [] { fwup::global_detector_identifier_registry().clear(); },
         "No identifiers available in global registry"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous pass ends with the machine searching and one registry empty, so machine and
        // registries are set up anew for each case.
        makeMachine();
        fwup::global_detector_locator_registry() = {locator};
        fwup::global_detector_identifier_registry() = {identifier};
        c.empty();
        machine->initiateUpdateProcess();
        // Drops the step into the search, leaving just the failure for the comparison below.
        log.take();
        MessageCapture messages;
        machine->poll();
        EXPECT_EQ(log.take(), step(S::SEARCHING_FOR_DETECTOR, S::FAILED, QStringLiteral("System Error")));
        EXPECT_TRUE(messages.contains(QString::fromUtf8(c.message)));
        EXPECT_TRUE(messages.contains(QStringLiteral("Failed to enter state")));

        machine->poll();
        EXPECT_EQ(state(), S::FAILED) << "a configuration error waits for the user";
        machine->initiateUpdateProcess();
        EXPECT_EQ(log.take(), step(S::FAILED, S::SEARCHING_FOR_DETECTOR));
    }
}

TEST_F(StateMachineSearch, IdentifiesOnlyWhenTheLocationListChanges)
{
    // With newer firmware in the catalog an identified detector leads to AWAIT_FIRMWARE_SELECTION;
    // without it the same search ends in NO_UPDATES_AVAILABLE.
    addCatalogFirmware(QStringLiteral("/catalog/a.cvb"), {6, 2, 0});
    machine->initiateUpdateProcess();
    log.take();
    for (int i = 0; i < 3; ++i)
        machine->poll();
    EXPECT_TRUE(identifier->asked.isEmpty()) << "nothing connected: two empty lists are equal";
    EXPECT_TRUE(log.events.isEmpty());

    plugIn(QStringLiteral("HID::1"));
    machine->poll();
    EXPECT_EQ(log.take(), step(S::SEARCHING_FOR_DETECTOR, S::AWAIT_FIRMWARE_SELECTION));
    EXPECT_EQ(identifiedSerial(), QStringLiteral("S1"));
    // Three more polls see the unchanged list [HID::1], so the identifier's record stays at the
    // single request of the first poll.
    for (int i = 0; i < 3; ++i)
        machine->poll();
    EXPECT_EQ(identifier->asked, QStringList{QStringLiteral("HID::1")});
}

TEST_F(StateMachineSearch, PollsNestedInAnIdentificationDoNothing)
{
    plugIn(QStringLiteral("HID::1"));
    machine->initiateUpdateProcess();
    // Keeps the event loop running inside the identification for 30 ms, so the 1 ms timer below
    // fires while the outer poll() has not yet returned.
    identifier->pumpMilliseconds = 30;
    int nestedPolls = 0;
    QTimer windowPoll;
    QObject::connect(&windowPoll, &QTimer::timeout, machine.get(), [&] {
        ++nestedPolls;
        machine->poll();
    });
    windowPoll.start(1);
    machine->poll();
    windowPoll.stop();

    // Without at least one nested poll the checks that follow would pass without proving anything.
    EXPECT_GT(nestedPolls, 0);
    EXPECT_EQ(identifier->asked, QStringList{QStringLiteral("HID::1")});
    EXPECT_EQ(state(), S::NO_UPDATES_AVAILABLE);
}

TEST_F(StateMachineSearch, TellsNoneOneAndSeveralSystemsApart)
{
    addCatalogFirmware(QStringLiteral("/catalog/a.cvb"), {6, 2, 0});
    plugIn(QStringLiteral("HID::1"), QStringLiteral("S1"));
    plugIn(QStringLiteral("HID::2"), QStringLiteral("S2"));
    machine->initiateUpdateProcess();
    log.take();

    // The serials S1 and S2 differ, so this counts as two systems, and no identity is exposed
    // while the choice is ambiguous.
    machine->poll();
    EXPECT_EQ(log.take(), step(S::SEARCHING_FOR_DETECTOR, S::MULTIPLE_DETECTORS_FOUND));
    EXPECT_EQ(machine->systemIdentity(), nullptr);

    // Removing one entry changes the list, which is enough to identify again; the machine goes on
    // directly, without passing through the search state.
    unplug(QStringLiteral("HID::1"));
    machine->poll();
    EXPECT_EQ(log.take(), step(S::MULTIPLE_DETECTORS_FOUND, S::AWAIT_FIRMWARE_SELECTION));
    EXPECT_EQ(identifiedSerial(), QStringLiteral("S2"));

    // An empty list ends the wait for a selection and drops the held identity along with it.
    unplug(QStringLiteral("HID::2"));
    machine->poll();
    EXPECT_EQ(log.take(), step(S::AWAIT_FIRMWARE_SELECTION, S::SEARCHING_FOR_DETECTOR));
    EXPECT_EQ(machine->systemIdentity(), nullptr);
}

TEST_F(StateMachineSearch, RestartFromMultipleWaitsForAChangeOfLocations)
{
    plugIn(QStringLiteral("HID::1"), QStringLiteral("S1"));
    plugIn(QStringLiteral("HID::2"), QStringLiteral("S2"));
    machine->initiateUpdateProcess();
    machine->poll();
    ASSERT_EQ(state(), S::MULTIPLE_DETECTORS_FOUND);
    log.take();

    // The restart keeps the remembered locations. The next poll finds the same two entries and
    // does nothing; only after HID::2 goes does the list differ, and the one system left has no
    // catalog firmware to offer.
    machine->initiateUpdateProcess();
    EXPECT_EQ(log.take(), step(S::MULTIPLE_DETECTORS_FOUND, S::SEARCHING_FOR_DETECTOR));
    machine->poll();
    EXPECT_TRUE(log.events.isEmpty());
    unplug(QStringLiteral("HID::2"));
    machine->poll();
    EXPECT_EQ(log.take(), step(S::SEARCHING_FOR_DETECTOR, S::NO_UPDATES_AVAILABLE));
}

TEST_F(StateMachineSearch, OneSystemSeenTwiceCountsOnceWhereFoundFirst)
{
    // A second locator reports the same location again, and a second identifier knows the detector too.
    auto const secondLocator = register_fake<FakeLocator>(fwup::global_detector_locator_registry());
    auto const secondIdentifier = register_fake<FakeIdentifier>(fwup::global_detector_identifier_registry());
    auto const readiness =
        register_fake<FakeReadinessChecker>(fwup::global_detector_upgrade_status_checker_registry(),
                                            DetectorType::PELLAM_MODEL_1, Readiness::READY);
    plugIn(QStringLiteral("HID::1"));
    secondLocator->locations = {QStringLiteral("HID::1"), QStringLiteral("SRL::2")};
    // Gives the serial of the detector at HID::1 to another location, so the two must be merged
    // although their locations differ.
    secondIdentifier->detectors.insert_or_assign(QStringLiteral("SRL::2"),
                                                 FakeIdentity(QStringLiteral("S1")));
    machine->initiateUpdateProcess();
    machine->poll();

    EXPECT_EQ(state(), S::NO_UPDATES_AVAILABLE);
    // The first locator reports HID::1, the second HID::1 and SRL::2. The joined list of three
    // entries goes to both identifiers with the duplicate kept, making six requests; merging
    // happens on the results.
    EXPECT_EQ(identifier->asked, (QStringList{"HID::1", "HID::1", "SRL::2"}))
        << "every identifier, every entry";
    EXPECT_EQ(secondIdentifier->asked, identifier->asked);
    // One request at HID::1 shows that the merged system keeps the location where it was found
    // first, not SRL::2.
    EXPECT_EQ(readiness->askedAt, QStringList{QStringLiteral("HID::1")});
}

TEST_F(StateMachineSearch, AwaitingSelectionFollowsTheSameDetectorToANewLocation)
{
    reachAwaitingSelection();
    // Kept as a pointer, so that the later comparison also catches an equal identity that was
    // merely created again.
    auto const* held = machine->systemIdentity();

    unplug(QStringLiteral("HID::1"));
    plugIn(QStringLiteral("HID::7"));
    machine->poll();
    EXPECT_TRUE(log.events.isEmpty());
    EXPECT_EQ(machine->systemIdentity(), held) << "the identity the user chose for stays";

    // The held identity is the old object, but the updater has to receive the new location; HID::1
    // no longer exists.
    ASSERT_TRUE(machine->selectLatestFirmwareToUpgrade());
    machine->poll();
    EXPECT_EQ(updater->location, QStringLiteral("HID::7"));
}

TEST_F(StateMachineSearch, AwaitingSelectionStartsAfreshForADifferentDetector)
{
    reachAwaitingSelection();

    // Swapped between two polls: the choice made for S1 must never reach S2.
    unplug(QStringLiteral("HID::1"));
    plugIn(QStringLiteral("HID::2"), QStringLiteral("S2"));
    // One poll makes both transitions: the old detector is given up and the new one identified at
    // once. A mere move of the same detector logs nothing.
    machine->poll();
    EXPECT_EQ(log.take(), step(S::AWAIT_FIRMWARE_SELECTION, S::SEARCHING_FOR_DETECTOR) +
                              step(S::SEARCHING_FOR_DETECTOR, S::AWAIT_FIRMWARE_SELECTION));
    EXPECT_EQ(identifiedSerial(), QStringLiteral("S2"));

    ASSERT_TRUE(machine->selectLatestFirmwareToUpgrade());
    machine->poll();
    EXPECT_EQ(updater->serial, QStringLiteral("S2"));
    EXPECT_EQ(updater->location, QStringLiteral("HID::2"));
}

TEST_F(StateMachineSearch, RestartFromNoUpdatesWaitsForAChangeButFromFailedIdentifiesAgain)
{
    plugIn(QStringLiteral("HID::1"));
    machine->initiateUpdateProcess();
    machine->poll();
    ASSERT_EQ(state(), S::NO_UPDATES_AVAILABLE);
    log.take();

    machine->initiateUpdateProcess();
    EXPECT_EQ(log.take(), step(S::NO_UPDATES_AVAILABLE, S::SEARCHING_FOR_DETECTOR));
    machine->poll();
    EXPECT_EQ(state(), S::SEARCHING_FOR_DETECTOR) << "the same detector is still plugged in";
    EXPECT_EQ(identifier->asked.size(), 1);

    // With no extractor left, the installation attempt below fails, which is how this test gets to
    // FAILED.
    fwup::global_firmware_image_extractor_registry().clear();
    addCatalogFirmware(QStringLiteral("/catalog/a.cvb"), {6, 2, 0});
    // The poll between unplugging and plugging in is needed: without it the machine would see
    // [HID::1] both times and not identify again.
    unplug(QStringLiteral("HID::1"));
    machine->poll();
    plugIn(QStringLiteral("HID::1"));
    machine->poll();
    ASSERT_TRUE(machine->selectLatestFirmwareToUpgrade());
    machine->poll();
    ASSERT_EQ(state(), S::FAILED);
    auto const identifications = identifier->asked.size();

    // Nothing was unplugged since the failure, so one more request shows that a restart from
    // FAILED does not wait for the list to change.
    machine->initiateUpdateProcess();
    machine->poll();
    EXPECT_EQ(identifier->asked.size(), identifications + 1);
    EXPECT_EQ(state(), S::AWAIT_FIRMWARE_SELECTION);
}

TEST_F(StateMachineSearch, InitiateIsIgnoredWhileBusyOrAfterSuccess)
{
    reachInstalling();
    machine->initiateUpdateProcess();
    EXPECT_EQ(state(), S::INSTALLING_FIRMWARE);
    // The state is checked right after the emit, with no poll between, so the machine must react
    // to the signal directly.
    emit updater->finished(fwup::UpdaterStatus::SUCCESS);
    ASSERT_EQ(state(), S::SUCCEEDED);
    log.take();
    machine->initiateUpdateProcess();
    machine->poll();
    EXPECT_TRUE(log.events.isEmpty());
}

TEST_F(StateMachineSearch, ReadinessIsTheLastAcceptingCheckersAnswer)
{
    auto& checkers = fwup::global_detector_upgrade_status_checker_registry();
    // Two checkers accept the plugged-in model and one does not. The answers BATTERY_LOW and then
    // BATTERY_STATUS_CHECK_FAILED arrive in registration order, and the later one replaces the
    // earlier.
    register_fake<FakeReadinessChecker>(checkers, DetectorType::PELLAM_MODEL_1, Readiness::BATTERY_LOW);
    auto const other = register_fake<FakeReadinessChecker>(checkers, DetectorType::ULMA, Readiness::READY);
    register_fake<FakeReadinessChecker>(checkers, DetectorType::PELLAM_MODEL_1,
                                        Readiness::BATTERY_STATUS_CHECK_FAILED);
    plugIn(QStringLiteral("HID::1"));
    machine->initiateUpdateProcess();
    machine->poll();
    EXPECT_EQ(machine->readinessStatus(), Readiness::BATTERY_STATUS_CHECK_FAILED);
    EXPECT_TRUE(other->askedAt.isEmpty());

    // A detector no checker accepts keeps the earlier answer; an abort resets it.
    unplug(QStringLiteral("HID::1"));
    // NORU matches neither of the registered types, so no checker supplies a new answer.
    plugIn(QStringLiteral("HID::2"), QStringLiteral("S2"), DetectorType::NORU);
    machine->poll();
    EXPECT_EQ(machine->readinessStatus(), Readiness::BATTERY_STATUS_CHECK_FAILED);
    machine->abortUpdateProcess();
    EXPECT_EQ(machine->readinessStatus(), Readiness::NOT_ASKED);
}

TEST_F(StateMachineSearch, NoReadinessCheckerLeavesNotAskedAndSaysSo)
{
    plugIn(QStringLiteral("HID::1"));
    machine->initiateUpdateProcess();
    MessageCapture messages;
    machine->poll();
    EXPECT_TRUE(
        messages.contains(QStringLiteral("No detector readiness checker available in global registry")));
    EXPECT_EQ(machine->readinessStatus(), Readiness::NOT_ASKED);
}

TEST_F(StateMachineSearch, AbortDuringAnIdentificationStaysIdle)
{
    addCatalogFirmware(QStringLiteral("/catalog/a.cvb"), {6, 2, 0});
    plugIn(QStringLiteral("HID::1"));
    machine->initiateUpdateProcess();
    // Runs inside poll(), while the identifier is still working on HID::1.
    identifier->whileIdentifying = [this] {
        machine->abortUpdateProcess();
    };
    log.take();
    machine->poll();
    // A single step to IDLE: the result that arrives after the abort is discarded, although
    // catalog firmware is there for the detector.
    EXPECT_EQ(log.take(), step(S::SEARCHING_FOR_DETECTOR, S::IDLE));
    EXPECT_EQ(machine->systemIdentity(), nullptr);
}

TEST_F(StateMachineSearch, ASelectionDuringAnIdentificationIsNotUndoneByTheSearch)
{
    reachAwaitingSelection();
    auto const* held = machine->systemIdentity();
    // The user installs while a second locator's report of the same detector is being identified.
    register_fake<FakeLocator>(fwup::global_detector_locator_registry())->locations = {
        QStringLiteral("HID::1")};
    bool selected = false;
    identifier->whileIdentifying = [&] {
        // Both entries are identified, so the hook runs more than once; exchange() returns the old
        // value and lets only the first call select.
        if (std::exchange(selected, true))
            return;
        machine->selectLatestFirmwareToUpgrade();
        machine->poll();
    };
    machine->poll();
    // No step follows the installation: the search that finishes late neither returns to the
    // selection nor replaces the identity.
    EXPECT_EQ(log.take(), step(S::AWAIT_FIRMWARE_SELECTION, S::EXTRACTING_FIRMWARE) +
                              step(S::EXTRACTING_FIRMWARE, S::INSTALLING_FIRMWARE));
    EXPECT_EQ(machine->systemIdentity(), held);
}

TEST_F(StateMachineSearch, StateNamesOutOfRange)
{
    EXPECT_STREQ(fwup::to_cstr(S::AWAIT_FIRMWARE_SELECTION), "AWAIT_FIRMWARE_SELECTION");
    EXPECT_STREQ(fwup::display_name(S::AWAIT_FIRMWARE_SELECTION), "Awaiting Firmware Selection");
    // No state has the value 12, so both functions must fall back to a fixed text.
    EXPECT_STREQ(fwup::to_cstr(static_cast<S>(12)), "?INVALID_STATE?");
    EXPECT_STREQ(fwup::display_name(static_cast<S>(12)), "Invalid Firmware Update State");
    // fromName() finds a type only if it is registered under exactly this qualified name.
    EXPECT_TRUE(QMetaType::fromName("fwup::FirmwareUpdateStateMachine::State").isValid());
}

} // namespace
} // namespace cvu::test
