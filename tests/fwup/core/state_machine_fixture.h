/*
 * Runs the update state machine on the fakes and gives tests short steps to plug in detectors,
 * offer firmware and bring the machine to a known state. The registered fakes sit in a base class,
 * so they exist before the machine is built. The reach helpers drive the machine with poll(),
 * check the state and empty the log, leaving a test only the signals that follow.
 */
#pragma once

#include "state_machine_fakes.h"

#include <gtest/gtest.h>

namespace cvu::test {

// A machine on a fake catalog, with one locator, identifier, extractor, updater and parser registered.
class StateMachineTest : public ::testing::Test, protected RegisteredFakes {
protected:
    using State = fwup::FirmwareUpdateStateMachine::State;

    StateMachineTest() { makeMachine(); }

    // The machine goes before the registries are emptied.
    ~StateMachineTest() override { machine.reset(); }

    void makeMachine(
        std::chrono::milliseconds continuationLimit = fwup::FirmwareUpdateStateMachine::CONTINUATION_LIMIT)
    {
        // The old machine goes first, so two never work on the same catalog and registries at
        // once.
        machine.reset();
        machine = std::make_unique<fwup::FirmwareUpdateStateMachine>(catalog, nullptr, continuationLimit);
        log.attach(*machine);
    }

    void plugIn(QString const& location, QString const& serial = QStringLiteral("S1"),
                DetectorType type = DetectorType::PELLAM_MODEL_1)
    {
        // Plugging in twice at one location replaces the detector but lists the location twice;
        // unplug() removes both entries.
        locator->locations << location;
        identifier->detectors.insert_or_assign(location, FakeIdentity(serial, type, control_pod({6, 1, 0})));
    }

    // The identifier still knows the detector; only the locator stops listing it.
    void unplug(QString const& location) { locator->locations.removeAll(location); }

    void addCatalogFirmware(QString const& path, Version controlPod,
                            DetectorType type = DetectorType::PELLAM_MODEL_1)
    {
        catalog.files.push_back(catalog_file(path, control_pod(controlPod), type));
    }

    State state() const { return machine->currentState(); }

    QString identifiedSerial() const
    {
        return machine->systemIdentity() ? machine->systemIdentity()->serialNumber() : QString();
    }

    // Detector S1 at "HID::1" with catalog firmware 6.2.0 ("/catalog/a.cvb"), awaiting the user.
    void reachAwaitingSelection()
    {
        addCatalogFirmware(QStringLiteral("/catalog/a.cvb"), {6, 2, 0});
        plugIn(QStringLiteral("HID::1"));
        machine->initiateUpdateProcess();
        machine->poll();
        // A fatal assertion leaves only this helper, not the test that called it, and requires the
        // helper to return void.
        ASSERT_EQ(state(), State::AWAIT_FIRMWARE_SELECTION);
        log.take();
    }

    void reachInstalling()
    {
        reachAwaitingSelection();
        ASSERT_TRUE(machine->selectLatestFirmwareToUpgrade());
        machine->poll();
        ASSERT_EQ(state(), State::INSTALLING_FIRMWARE);
        log.take();
    }

    // Declared before the machine that is built on it, so it is destroyed later.
    FakeCatalog catalog;
    std::unique_ptr<fwup::FirmwareUpdateStateMachine> machine;
    StateSignalLog log;
};

} // namespace cvu::test
