/*
 * Gives window tests a shown main window driven by a real state machine, with a fake catalog,
 * locator and identifier as its inputs. A test first changes the fakes through offer, plugIn or
 * unplug, then calls poll so that the machine reads them, and finally inspects the page, texts or
 * state. The reach helpers chain these steps to bring the window to a common starting point.
 */
#pragma once

#include "fwup/core/custom_event_dispatcher.h"
#include "fwup/core/firmware_intake.h"
#include "fwup/ui/main_window.h"
#include "tests/fwup/core/state_machine_fakes.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace cvu::test {

// The window on a real state machine whose registries hold fakes, with the application-wide event
// filter installed as start-up installs it. The window is shown, on the offscreen platform.
class MainWindowTest : public ::testing::Test, public RegisteredFakes {
public:
    using State = fwup::FirmwareUpdateStateMachine::State;

    MainWindowTest()
    {
        qApp->installEventFilter(fwup::CustomEventDispatcher::instance());
        machine = std::make_unique<fwup::FirmwareUpdateStateMachine>(intake);
        // The window is built on the machine by reference, so the machine must exist first.
        window = std::make_unique<fwup::MainWindow>(*machine, intake);
        window->show();
    }

    ~MainWindowTest() override
    {
        // Teardown mirrors construction: the window goes before the machine it refers to, and the
        // filter comes off the application last so that it does not carry over into the next test.
        window.reset();
        machine.reset();
        qApp->removeEventFilter(fwup::CustomEventDispatcher::instance());
    }

    template <typename T = QWidget> T* widget(QString const& name) const
    {
        auto* found = window->findChild<T*>(name);
        if (found == nullptr)
            ADD_FAILURE() << "no widget " << name.toStdString();
        return found;
    }
    QLabel* label(QString const& name) const { return widget<QLabel>(name); }
    QString text(QString const& name) const { return widget(name)->property("text").toString(); }
    bool visible(QString const& name) const { return widget(name)->isVisibleTo(window.get()); }
    QString page() const { return widget<QStackedWidget>("stackedWidget")->currentWidget()->objectName(); }
    State state() const { return machine->currentState(); }

    // A detector on control-pod software 6.1.0 unless told otherwise.
    void plugIn(QString const& location, FakeIdentity identity)
    {
        // The location goes into both fakes: one lists what is connected, the other maps that
        // location to the detector's identity.
        locator->locations << location;
        identifier->detectors.insert_or_assign(location, std::move(identity));
    }
    void plugIn(ComponentVersions versions = control_pod({6, 1, 0}),
                DetectorType type = DetectorType::PELLAM_MODEL_1)
    {
        plugIn(QStringLiteral("HID::1"), FakeIdentity(QStringLiteral("S1"), type, std::move(versions)));
    }
    // Only the location is removed. The identity stays in the map, and plugging in at the same
    // place again overwrites it.
    void unplug() { locator->locations.clear(); }
    void offer(ComponentVersions versions, DetectorType type = DetectorType::PELLAM_MODEL_1)
    {
        // The catalog's current size numbers the path, so successive offers become /catalog/0.cvb,
        // /catalog/1.cvb and so on.
        catalog.files.push_back(catalog_file(QStringLiteral("/catalog/%1.cvb").arg(catalog.files.size()),
                                             std::move(versions), type));
    }
    void poll() { machine->poll(); }

    // Detector on 6.1.0 with catalog firmware 6.2.0 offered.
    void reachUpdatesAvailable()
    {
        offer(control_pod({6, 2, 0}));
        plugIn();
        poll();
        // A failed assertion here returns from this helper only; the calling test carries on.
        ASSERT_EQ(state(), State::AWAIT_FIRMWARE_SELECTION);
    }
    void reachInstalling()
    {
        reachUpdatesAvailable();
        QTest::mouseClick(widget("updatesAvailPageInstallButton"), Qt::LeftButton);
        poll();
        ASSERT_EQ(state(), State::INSTALLING_FIRMWARE);
    }

    void press(QString const& name, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mousePress(widget(name), button);
    }

    // Runs the check on the modal dialog or popup that the action opens, then closes it.
    static void onNextModal(std::function<void(QWidget*)> check)
    {
        // Call this before the action that opens the modal: the zero timer fires once an event
        // loop runs, which is then the modal's own. The check receives null if nothing opened.
        QTimer::singleShot(0, qApp, [check = std::move(check)] {
            auto* modal = QApplication::activePopupWidget() ? QApplication::activePopupWidget()
                                                            : QApplication::activeModalWidget();
            check(modal);
            // Closing ends the modal's nested loop, so the blocked action can return to the test.
            if (modal != nullptr)
                modal->close();
        });
    }

    FakeCatalog catalog;
    // Declared after the catalog it is built on and before the machine and window that use it,
    // since members are constructed in this order.
    fwup::FirmwareIntake intake{catalog};
    std::unique_ptr<fwup::FirmwareUpdateStateMachine> machine;
    std::unique_ptr<fwup::MainWindow> window;
};

} // namespace cvu::test
