/*
 * Finds a hidraw node's USB port by climbing from the node's udev device to its USB parent and
 * taking the parent's name.
 */
#include "cvsw/vorlat/hid/usb_port_paths.h"

#include <libudev.h>

namespace cvsw::vorlat {

UsbPortPaths::UsbPortPaths()
    : udev_(udev_new())
{
}

UsbPortPaths::~UsbPortPaths()
{
    udev_unref(udev_);
}

QString UsbPortPaths::of(QByteArray const& nodePath) const
{
    // Without a slash lastIndexOf() gives -1, so the whole path is the name.
    auto const name = nodePath.mid(nodePath.lastIndexOf('/') + 1);
    if (!udev_ || name.isEmpty())
        return {};
    auto* const node = udev_device_new_from_subsystem_sysname(udev_, "hidraw", name.constData());
    if (!node)
        return {};
    // Owned by the node.
    auto* const usbDevice = udev_device_get_parent_with_subsystem_devtype(node, "usb", "usb_device");
    // Copied before the unref, which frees the name along with the node.
    QString const port = usbDevice ? QString::fromUtf8(udev_device_get_sysname(usbDevice)) : QString();
    udev_device_unref(node);
    return port;
}

} // namespace cvsw::vorlat
