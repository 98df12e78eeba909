/*
 * Builds a made-up hidraw device tree out of plain folders, links and uevent files for libudev to
 * read. enter_fake_hidraw_namespace() has to succeed first, since it covers the real folders with
 * empty tmpfs mounts; add_fake_hidraw_device() then writes one chain of device folders per call
 * and links its last folder into the class folder.
 */
#include "tests/support/fake_hidraw_tree.h"

#include <QByteArray>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace cvu::test {

namespace {

namespace fs = std::filesystem;

fs::path const CLASS_FOLDER = "/sys/class/hidraw";
// Hidden from libudev's scan of the class folder, which skips names that start with a dot.
fs::path const TREE = CLASS_FOLDER / ".devices";
constexpr int HIDRAW_MAJOR = 241;
constexpr char const* BUS_USB = "0003";
constexpr char const* BUS_BLUETOOTH = "0005";

// Reads errno, so it has to be called straight after the call that failed.
QString system_error(char const* what)
{
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(what),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

// Makes missing parent folders first. Their error is not looked at, because the file then cannot
// be opened and the stream reports that.
bool write_file(fs::path const& path, std::string const& text)
{
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    std::ofstream file(path);
    file << text;
    return bool(file);
}

// A device folder of a subsystem: its uevent and the link that names its subsystem.
bool make_device(fs::path const& folder, char const* subsystem, std::string const& uevent)
{
    std::error_code error;
    fs::create_directories(folder, error);
    // This overwrites the error of the line before, which loses nothing: without the folder the
    // link fails too. It also fails if the link exists, so the same folder cannot be made twice.
    fs::create_directory_symlink(TREE / "subsystems" / subsystem, folder / "subsystem", error);
    return !error && write_file(folder / "uevent", uevent);
}

std::string hex4(std::uint16_t value)
{
    // Four digits and the closing null: 0x3A becomes "003A".
    char text[5];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

} // namespace

QString enter_fake_hidraw_namespace(bool udevDaemonRuns)
{
    if (::geteuid() != 0)
        return QStringLiteral("only root may make a mount namespace of its own");
    if (::unshare(CLONE_NEWNS) != 0)
        return system_error("unshare");
    // Mounts may be shared with the namespace this one was copied from. Without this step the
    // tmpfs mounts below could spread to the rest of the machine.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return system_error("making the mounts private");
    if (!fs::is_directory(CLASS_FOLDER))
        return QStringLiteral("this kernel has no hidraw class folder to cover");
    if (::mount("tmpfs", CLASS_FOLDER.c_str(), "tmpfs", 0, nullptr) != 0 ||
        ::mount("tmpfs", "/run", "tmpfs", 0, nullptr) != 0)
        return system_error("mounting a tmpfs");
    // An empty file is enough, and write_file() makes /run/udev in the fresh tmpfs.
    if (udevDaemonRuns && !write_file("/run/udev/control", {}))
        return QStringLiteral("/run/udev/control cannot be made");
    for (auto const* subsystem : {"usb", "hid", "hidraw"}) {
        std::error_code error;
        fs::create_directories(TREE / "subsystems" / subsystem, error);
    }
    ::setenv("SYSTEMD_DEVICE_VERIFY_SYSFS", "0", 1);
    return {};
}

bool add_fake_hidraw_device(int number, FakeHidrawDevice const& device)
{
    auto const name = "hidraw" + std::to_string(number);
    auto const ids = hex4(device.vendorId) + ":" + hex4(device.productId);
    bool const usb = !device.port.isEmpty();
    fs::path parent;
    if (usb) {
        auto const port = device.port.toStdString();
        // The port names the folder, so a second device on the same port makes this function
        // return false.
        parent = TREE / "usb" / port;
        auto const interface = parent / (port + ":1.0");
        if (!make_device(parent, "usb", "DEVTYPE=usb_device\n") ||
            !make_device(interface, "usb", "DEVTYPE=usb_interface\n") ||
            !write_file(interface / "bInterfaceNumber", "00\n"))
            return false;
        parent = interface;
    } else {
        parent = TREE / "virtual" / ("bluetooth" + std::to_string(number));
    }
    // Number 0 with ids 1234 and 1110 on port "1-2.3" ends up in
    // usb/1-2.3/1-2.3:1.0/0003:1234:1110.0001/hidraw/hidraw0 below TREE.
    auto const hid =
        parent / (std::string(usb ? BUS_USB : BUS_BLUETOOTH) + ":" + ids + "." + hex4(number + 1));
    // HID_ID holds each id in eight digits, hence the "0000" before hex4():
    // "0003:00001234:00001110".
    auto const hidUevent = "HID_ID=" + std::string(usb ? BUS_USB : BUS_BLUETOOTH) + ":0000" +
                           hex4(device.vendorId) + ":0000" + hex4(device.productId) + "\nHID_NAME=Device " +
                           std::to_string(number) + "\nHID_UNIQ=" + device.serialNumber.toStdString() + "\n";
    auto const node = hid / "hidraw" / name;
    std::error_code error;
    if (!make_device(hid, "hid", hidUevent) ||
        !make_device(node, "hidraw",
                     "MAJOR=" + std::to_string(HIDRAW_MAJOR) + "\nMINOR=" + std::to_string(number) +
                         "\nDEVNAME=" + name + "\n"))
        return false;
    // Linked last, so the class folder shows the device only once its whole tree is there.
    fs::create_directory_symlink(node, CLASS_FOLDER / name, error);
    return !error;
}

} // namespace cvu::test
