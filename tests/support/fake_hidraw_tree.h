#pragma once

#include <QString>

#include <cstdint>

namespace cvu::test {

struct FakeHidrawDevice {
    std::uint16_t vendorId;
    std::uint16_t productId;
    QString serialNumber;
    // The USB port ("1-2.3") the device hangs under; empty for a Bluetooth device, which has none.
    QString port;
};

// Makes this process see made-up hidraw devices where libudev, and so hidapi, look for them: in a private
// mount namespace, a tmpfs over /sys/class/hidraw holds a link per device into a device tree kept in the
// same tmpfs (USB device, interface, HID device, hidraw node), and SYSTEMD_DEVICE_VERIFY_SYSFS=0 lets
// libudev take a tree that is not sysfs. A tmpfs over /run hides the machine's udev state; with
// `udevDaemonRuns` its /run/udev/control says that a udev daemon runs. Needs root, and a process of its
// own: the namespace stays the process's for the rest of its life. Returns why it cannot, or nothing.
QString enter_fake_hidraw_namespace(bool udevDaemonRuns);

// Adds a device whose node is "/dev/hidraw<number>", once the namespace is entered.
bool add_fake_hidraw_device(int number, FakeHidrawDevice const& device);

} // namespace cvu::test
