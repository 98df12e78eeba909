/*
 * Checks HID access at two levels: the real library behind hid_api() and the in-memory FakeHidBus
 * that can replace it. Where a test needs other rights or made-up device nodes, a forked child
 * changes its own identity or surroundings and reports back by exit status or pipe, which leaves
 * the test process as it was. If the made-up device tree cannot be set up, the tests that need it
 * are skipped. The remaining tests cover the override and the behaviour the fake must show.
 */
#include "cvsw/vorlat/hid/hid_api.h"
#include "cvsw/vorlat/hid/udev_hid_device_watch.h"
#include "tests/support/fake_hid_bus.h"
#include "tests/support/fake_hidraw_tree.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace cvsw::vorlat {
namespace {

using cvu::test::FakeHidBus;

// No HID device is attached where the tests run; ids no product uses keep a developer's own devices out.
constexpr std::uint16_t UNUSED_VENDOR_ID = 0xFFF1;

TEST(HidApiTest, RealLibraryReportsAbsentDevicesAsFailures)
{
    auto& library = hid_api();

    EXPECT_TRUE(library.enumerate(UNUSED_VENDOR_ID, 0x1111).empty());
    EXPECT_EQ(library.openPath(QStringLiteral("/nonexistent/hidraw")), nullptr);
    EXPECT_FALSE(library.lastErrorText().isEmpty());
    // Ids of 0 name no device when opening, although they match any when enumerating.
    EXPECT_EQ(library.open(0, 0, {}), nullptr);
}

// Whether the real library, asked to open the path by a user without rights to it, says that permission was
// lacking. Root may open anything, so as root a child process that gives up its rights asks.
std::optional<bool> real_library_reports_lack_of_permission(QString const& path)
{
    auto const ask = [&path] {
        // The open has to come first, because the permission flag describes the latest attempt.
        return !hid_api().openPath(path) && hid_api().lastOpenLackedPermission();
    };
    if (::geteuid() != 0)
        return ask();
    constexpr uid_t NOBODY = 65534;
    pid_t const child = ::fork();
    // The group is changed first, since a process that has given up root may no longer change it.
    // Status 2 means the rights could not be dropped, 1 that permission was lacking, 0 that it was
    // not. _exit skips the exit handlers and buffered output copied from the parent.
    if (child == 0)
        ::_exit(::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0 ? 2 : ask() ? 1 : 0);
    int status = 0;
    // A child that gave no answer becomes nullopt, which equals neither true nor false, so both
    // expectations in the test below would fail on it.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return std::nullopt;
    return WEXITSTATUS(status) == 1;
}

TEST(HidApiTest, RealLibraryTellsANodeThatMayNotBeOpenedFromAMissingOne)
{
    QTemporaryDir folder;
    // A temporary folder is open to its owner alone. Unless others may pass through it, the child
    // without rights would be denied on both paths, and the missing node would look like a
    // forbidden one.
    ASSERT_TRUE(QFile::setPermissions(folder.path(), QFile::permissions(folder.path()) | QFile::ReadOther |
                                                         QFile::ExeOther));
    // Root's node, closed to everyone else, as a hidraw node is without a rule that opens it to the user; a
    // user other than root closes their own node to themselves.
    QFile node(folder.filePath("hidraw0"));
    ASSERT_TRUE(node.open(QIODevice::WriteOnly));
    node.close();
    ASSERT_TRUE(
        node.setPermissions(::geteuid() == 0 ? QFile::ReadOwner | QFile::WriteOwner : QFile::Permissions()));

    EXPECT_EQ(real_library_reports_lack_of_permission(node.fileName()), true);
    EXPECT_EQ(real_library_reports_lack_of_permission(folder.filePath("hidraw1")), false);
}

struct ChildOutcome {
    bool ran = false;
    // Why it did not run, or what the check found wrong; empty when it passed.
    QString text;
};

// Runs `check` in a child process that sees these made-up hidraw devices through the real libraries.
ChildOutcome in_fake_hidraw_namespace(bool udevDaemonRuns,
                                      std::vector<cvu::test::FakeHidrawDevice> const& devices,
                                      std::function<QString()> const& check)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return {false, QStringLiteral("no pipe")};
    pid_t const child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        auto reason = cvu::test::enter_fake_hidraw_namespace(udevDaemonRuns);
        for (int i = 0; reason.isEmpty() && i < int(devices.size()); ++i)
            if (!cvu::test::add_fake_hidraw_device(i, devices[std::size_t(i)]))
                reason = QStringLiteral("the device tree cannot be made");
        bool const ran = reason.isEmpty();
        // A failed expectation inside the child would not reach the parent's test run, so the
        // verdict travels through the pipe as text.
        auto const text = (ran ? check() : reason).toUtf8();
        [[maybe_unused]] auto const written = ::write(channel[1], text.constData(), std::size_t(text.size()));
        ::_exit(ran ? 0 : 1);
    }
    ::close(channel[1]);
    QByteArray text;
    char buffer[256];
    // Reading ends once the child's write end closes, which needs the parent's own copy closed
    // first. Draining before waitpid keeps a long text from blocking the child on a full pipe.
    for (ssize_t count; (count = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, count);
    ::close(channel[0]);
    int status = 0;
    // Setting ran to true makes a crashed child fail the test, where false would skip it.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return {true, QStringLiteral("the child process did not end well")};
    return {WEXITSTATUS(status) == 0, QString::fromUtf8(text)};
}

TEST(HidApiTest, RealEnumerationNamesTheUsbPortEachDeviceIsPluggedInto)
{
    constexpr std::uint16_t VENDOR = 0x1A2B;
    auto const outcome = in_fake_hidraw_namespace(
        false,
        {{VENDOR, 0x1111, "A1", "1-2.3"},
         {0x046D, 0xC52B, "K1", "1-4"},
         {VENDOR, 0x1110, "B2", "3-1"},
         {VENDOR, 0x1111, "C3", {}}},
        [] {
            QStringList found;
            // Product id 0 matches any product, so the vendor does the filtering: the second
            // device drops out, and hidraw1 with it. The fourth was given no port and must show an
            // empty one.
            for (auto const& device : hid_api().enumerate(VENDOR, 0))
                found.append(device.path + "=" + device.portPath);
            found.sort();
            QStringList const expected{"/dev/hidraw0=1-2.3", "/dev/hidraw2=3-1", "/dev/hidraw3="};
            return found == expected ? QString() : found.join(", ");
        });
    if (!outcome.ran)
        GTEST_SKIP() << outcome.text.toStdString();
    EXPECT_EQ(outcome.text, QString());
}

TEST(HidApiTest, RealWatchUsesAUdevMonitorOnlyWhereAUdevDaemonRuns)
{
    for (bool const daemonRuns : {true, false}) {
        auto const outcome = in_fake_hidraw_namespace(daemonRuns, {}, [daemonRuns] {
            UdevHidDeviceWatch watch;
            if (watch.isWatching() != daemonRuns)
                return watch.description();
            // With a daemon, watching is enough; without one, the description must also give
            // exactly this reason.
            return daemonRuns || watch.description() == "no udev daemon runs" ? QString()
                                                                              : watch.description();
        });
        if (!outcome.ran)
            GTEST_SKIP() << outcome.text.toStdString();
        EXPECT_EQ(outcome.text, QString()) << "with a udev daemon: " << daemonRuns;
    }
}

TEST(HidApiTest, OverrideReplacesTheLibraryUntilItEnds)
{
    auto* const real = &hid_api();
    FakeHidBus outer;
    {
        ScopedHidApiOverride outerOverride(outer);
        // Declared before its override, the bus is destroyed after it, so hid_api() is not left
        // referring to a dead object.
        FakeHidBus inner;
        {
            ScopedHidApiOverride innerOverride(inner);
            EXPECT_EQ(&hid_api(), &inner);
        }
        EXPECT_EQ(&hid_api(), &outer);
    }
    EXPECT_EQ(&hid_api(), real);
}

TEST(HidApiTest, FakeBusFollowsTheLibrarysMatchingRules)
{
    FakeHidBus bus;
    auto const first = bus.plug({"/dev/hidraw0", 0x1A2B, 0x1111, "A1", 0, {}});
    bus.plug({"/dev/hidraw1", 0x1A2B, 0x1110, "B2", 0, {}});

    EXPECT_EQ(bus.enumerate(0x1A2B, 0).size(), 2u);
    ASSERT_EQ(bus.enumerate(0, 0x1110).size(), 1u);
    EXPECT_EQ(bus.enumerate(0, 0x1110)[0].path, "/dev/hidraw1");
    EXPECT_EQ(bus.open(0, 0, {}), nullptr);
    // Serial B2 belongs to product 0x1110, so asking for it under 0x1111 fails; an empty serial,
    // as below, accepts any.
    EXPECT_EQ(bus.open(0x1A2B, 0x1111, "B2"), nullptr);
    EXPECT_NE(bus.open(0x1A2B, 0x1110, {}), nullptr);
    // Failed opens count as requests too: two failures and one success make 3. The success went to
    // the second device, so the first has no handle.
    EXPECT_EQ(bus.idOpenRequests().size(), 3u);
    EXPECT_EQ(first.openHandleCount(), 0);
}

TEST(HidApiTest, FakeDeviceCanBeListedButDenyPermission)
{
    FakeHidBus bus;
    auto denied = bus.plug({"/dev/hidraw0", 0x1A2B, 0x1111, "A1", 0, {}});
    auto busy = bus.plug({"/dev/hidraw1", 0x1A2B, 0x1111, "B2", 0, {}});
    denied.setDeniesPermission(true);
    busy.setRefusesOpen(true);

    EXPECT_EQ(bus.enumerate(0x1A2B, 0x1111).size(), 2u);
    EXPECT_EQ(bus.openPath("/dev/hidraw0"), nullptr);
    EXPECT_TRUE(bus.lastOpenLackedPermission());
    EXPECT_EQ(bus.openPath("/dev/hidraw1"), nullptr);
    // The flag follows the latest open, so a refusal for another reason clears what the denied
    // device had set.
    EXPECT_FALSE(bus.lastOpenLackedPermission());
    EXPECT_EQ(bus.pathOpenRequests(), (QStringList{"/dev/hidraw0", "/dev/hidraw1"}));
}

TEST(HidApiTest, FakeDeviceThatVanishesFailsItsOpenHandle)
{
    FakeHidBus bus;
    auto device = bus.plug({"/dev/hidraw0", 0x1A2B, 0x1111, "A1", 0, {}});
    auto handle = bus.openPath("/dev/hidraw0");
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(handle->setNonBlocking(true));

    std::array<std::uint8_t, 64> buffer{};
    // In non-blocking mode 0 means that no report is waiting; -1 is the failure seen after the
    // unplugging.
    EXPECT_EQ(handle->read(buffer), 0);
    device.sendReport(QByteArray("\x01\x02\x03", 3));
    EXPECT_EQ(handle->read(buffer), 3);
    EXPECT_EQ(buffer[2], 0x03);
    std::array<std::uint8_t, 65> const report{0x00, 0x7E};
    // The 65 bytes are a leading report id of 0 and 64 bytes of data; the id is counted in the
    // result and kept in the written report.
    EXPECT_EQ(handle->write(report), 65);
    ASSERT_EQ(device.writtenReports().size(), 1);
    EXPECT_EQ(device.writtenReports()[0].left(2), QByteArray("\x00\x7E", 2));

    device.unplug();

    EXPECT_EQ(handle->read(buffer), -1);
    EXPECT_EQ(handle->write(report), -1);
    EXPECT_FALSE(handle->errorText().isEmpty());
    EXPECT_TRUE(bus.enumerate(0, 0).empty());
    EXPECT_EQ(bus.openPath("/dev/hidraw0"), nullptr);
    // The handle outlives its device, and closing it must still bring the count back to 0.
    handle.reset();
    EXPECT_EQ(device.openHandleCount(), 0);
}

} // namespace
} // namespace cvsw::vorlat
