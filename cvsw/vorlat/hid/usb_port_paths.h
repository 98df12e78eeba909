#pragma once

#include <QByteArray>
#include <QString>

struct udev;

namespace cvsw::vorlat {

// Reads from sysfs, through libudev, which USB port a hidraw node's device is plugged into.
class UsbPortPaths {
public:
    UsbPortPaths();
    ~UsbPortPaths();
    UsbPortPaths(UsbPortPaths const&) = delete;
    UsbPortPaths& operator=(UsbPortPaths const&) = delete;

    // The name of the USB device ("1-2.3") that the hidraw node at nodePath ("/dev/hidraw3") hangs under;
    // empty for a node of another bus, or one that sysfs does not know.
    QString of(QByteArray const& nodePath) const;

private:
    udev* udev_;
};

} // namespace cvsw::vorlat
