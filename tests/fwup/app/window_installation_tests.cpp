// The program as a user meets it: the main window on the real state machine with the Pellam family
// registered, a Pellam detector on the fake HID bus and its firmware in the catalog. The test clicks
// through the pages as a user would.
#include "fwup/core/firmware_intake.h"
#include "fwup/ui/main_window.h"
#include "tests/fwup/families/pellam/pellam_system.h"

#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using cvu::test::EmulatedControlPod;
using State = fwup::FirmwareUpdateStateMachine::State;

constexpr int PAGE_LIMIT_MS = 120000;

struct WindowInstallationTest : cvu::test::PellamSystem {
    WindowInstallationTest()
        : PellamSystem(true, false)
    {
    }

    QString page() const { return pages()->currentWidget()->objectName(); }
    QStackedWidget* pages() const { return window->findChild<QStackedWidget*>("stackedWidget"); }
    bool waitForPage(QString const& name, int limitMs = PAGE_LIMIT_MS)
    {
        return QTest::qWaitFor([&] { return page() == name; }, limitMs);
    }
    template <typename Widget> Widget* widget(char const* name) const
    {
        return window->findChild<Widget*>(name);
    }

    // The user's way through an installation: the offer, INSTALL, the installing page with its bar, the end.
    void installThroughTheWindow()
    {
        window = std::make_unique<fwup::MainWindow>(machine, intake);
        window->show();
        ASSERT_TRUE(waitForPage("pageUpdatesAvailable")) << page().toStdString();
        auto* install = widget<QPushButton>("updatesAvailPageInstallButton");
        ASSERT_TRUE(install && install->isVisible());
        QTest::mouseClick(install, Qt::LeftButton);

        ASSERT_TRUE(waitForPage("pageInstalling")) << page().toStdString();
        auto* bar = widget<QProgressBar>("installPageProgressBar");
        ASSERT_TRUE(bar);
        int highest = 0;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                if (bar->isVisible())
                    highest = std::max(highest, bar->value());
                return page() != QLatin1String("pageInstalling");
            },
            PAGE_LIMIT_MS));
        EXPECT_GT(highest, 50) << "the installing page showed the installation's progress";
        EXPECT_EQ(page(), QStringLiteral("pageInstallationComplete"));
        EXPECT_EQ(machine.currentState(), State::SUCCEEDED);
    }

    fwup::FirmwareIntake intake{catalog};
    std::unique_ptr<fwup::MainWindow> window;
};

TEST_F(WindowInstallationTest, ADetectorRunningItsApplicationIsUpdatedFromTheWindow)
{
    installThroughTheWindow();
    expectEveryImageInstalled();
}

TEST_F(WindowInstallationTest, ADetectorInItsBootloaderIsUpdatedFromTheWindow)
{
    detector.pod().setFirmware(EmulatedControlPod::Firmware::BOOTLOADER);
    installThroughTheWindow();
    expectEveryImageInstalled();
}

} // namespace
