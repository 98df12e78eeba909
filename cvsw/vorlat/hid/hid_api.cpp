/*
 * Wraps the hidapi C library in the HidApi and HidDevice interfaces and gives the process one
 * shared instance, together with a device directory built over it. Both are reached through a pair
 * of pointers that is set up on first use. ScopedHidApiOverride swaps that pair for a replacement
 * and its own directory, and puts the earlier pair back when it ends, so callers should ask the
 * accessors again rather than keep a reference across an override.
 */
#include "cvsw/vorlat/hid/hid_api.h"

#include "cvsw/vorlat/hid/hid_device_directory.h"

#if defined(__linux__)
#include "cvsw/vorlat/hid/udev_hid_device_watch.h"
#include "cvsw/vorlat/hid/usb_port_paths.h"
#endif

#include <cerrno>
#include <fcntl.h>
#include <hidapi.h>
#include <string>
#include <unistd.h>
#include <utility>

namespace cvsw::vorlat {

namespace {

// Copies the text, so the result stays valid after hidapi frees or reuses its string; null becomes
// a null QString.
QString from_wide(wchar_t const* text)
{
    return text ? QString::fromWCharArray(text) : QString();
}

// Sole owner of an open handle, which is never null because wrap filters that out. A copy would
// close the same handle twice, hence the deleted copy operations.
class HidapiDevice final : public HidDevice {
public:
    explicit HidapiDevice(hid_device* device)
        : device_(device)
    {
    }
    ~HidapiDevice() override { hid_close(device_); }
    HidapiDevice(HidapiDevice const&) = delete;
    HidapiDevice& operator=(HidapiDevice const&) = delete;

    bool setNonBlocking(bool nonBlocking) override { return hid_set_nonblocking(device_, nonBlocking) == 0; }
    int write(std::span<std::uint8_t const> report) override
    {
        return hid_write(device_, report.data(), report.size());
    }
    int read(std::span<std::uint8_t> buffer) override
    {
        // hidapi returns the byte count, -1 on an error, and 0 when a non-blocking read finds no
        // report waiting.
        return hid_read(device_, buffer.data(), buffer.size());
    }
    QString errorText() const override { return from_wide(hid_error(device_)); }

private:
    hid_device* device_;
};

std::unique_ptr<HidDevice> wrap(hid_device* device)
{
    return device ? std::make_unique<HidapiDevice>(device) : nullptr;
}

// hidraw paths are device nodes; one that exists but that this process may not read and write is what a
// missing udev rule leaves. Paths of other platforms name no file.
bool lacks_permission(QByteArray const& path)
{
    // AT_EACCESS tests the effective user, the one that opening a file goes by. For a root-owned
    // node of mode 0600 and an ordinary user, the first probe succeeds and the second fails with
    // EACCES, giving true; a missing node fails the first probe and gives false.
    return ::faccessat(AT_FDCWD, path.constData(), F_OK, AT_EACCESS) == 0 &&
           ::faccessat(AT_FDCWD, path.constData(), R_OK | W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

#if defined(__linux__)
using PlatformDeviceWatch = UdevHidDeviceWatch;
#else
// Where hidapi's platform gives no notifications, every search enumerates.
class PlatformDeviceWatch final : public HidDeviceWatch {
public:
    bool isWatching() override { return false; }
    std::uint64_t changeCount() override { return 0; }
    QString description() const override { return QStringLiteral("this platform reports no changes"); }
};

// Where the platform names no port, none is given.
struct UsbPortPaths {
    QString of(QByteArray const&) const { return {}; }
};
#endif

// hid_exit is left to the end of the process: devices held by the registries may outlive this object.
class HidapiLibrary final : public HidApi {
public:
    HidapiLibrary() { hid_init(); }

    std::vector<HidDeviceInfo> enumerate(std::uint16_t vendorId, std::uint16_t productId) override
    {
        std::vector<HidDeviceInfo> devices;
        // An id of 0 matches any vendor or product. The list is null when nothing is found, which
        // yields an empty vector.
        auto* const list = hid_enumerate(vendorId, productId);
        for (auto const* entry = list; entry; entry = entry->next)
            devices.push_back({QString::fromUtf8(entry->path), entry->vendor_id, entry->product_id,
                               from_wide(entry->serial_number), entry->interface_number,
                               portPaths_.of(QByteArray(entry->path))});
        hid_free_enumeration(list);
        return devices;
    }

    std::unique_ptr<HidDevice> openPath(QString const& path) override
    {
        auto device = wrap(hid_open_path(path.toUtf8().constData()));
        // A successful open resets the flag, and the path is probed only after a failure.
        lastOpenLackedPermission_ = !device && lacksPermission(path);
        return device;
    }

    std::unique_ptr<HidDevice> open(std::uint16_t vendorId, std::uint16_t productId,
                                    QString const& serialNumber) override
    {
        auto const serial = serialNumber.toStdWString();
        // With a null serial number hidapi opens the first device that matches both ids. The wide
        // string is a local so that its buffer lasts through the call.
        return wrap(hid_open(vendorId, productId, serialNumber.isEmpty() ? nullptr : serial.c_str()));
    }

    QString lastErrorText() const override { return from_wide(hid_error(nullptr)); }
    bool lastOpenLackedPermission() const override { return lastOpenLackedPermission_; }
    bool lacksPermission(QString const& path) const override { return lacks_permission(path.toUtf8()); }

    // Made at the first search, on the GUI thread and once the application exists.
    HidDeviceWatch& deviceWatch() override
    {
        if (!watch_)
            watch_ = std::make_unique<PlatformDeviceWatch>();
        return *watch_;
    }

private:
    UsbPortPaths portPaths_;
    std::unique_ptr<HidDeviceWatch> watch_;
    bool lastOpenLackedPermission_ = false;
};

// The two pointers change together, so that the directory in use is one built over the API in use.
struct Seam {
    HidApi* api;
    HidDeviceDirectory* directory;
};

Seam& current_seam()
{
    // Statics are destroyed in reverse order, so the directory goes before the library it was
    // built on.
    static HidapiLibrary library;
    static HidDeviceDirectory directory(library);
    static Seam seam{&library, &directory};
    return seam;
}

} // namespace

HidApi& hid_api()
{
    return *current_seam().api;
}

HidDeviceDirectory& hid_device_directory()
{
    return *current_seam().directory;
}

// directory_ has to be initialized before previousDirectory_ takes its pointer, and the member
// order in the class decides that. The replacement is kept by address and must outlive this
// object. Overrides must end in reverse order of creation, as each restores the pair it found.
ScopedHidApiOverride::ScopedHidApiOverride(HidApi& replacement)
    : directory_(std::make_unique<HidDeviceDirectory>(replacement))
    , previousApi_(std::exchange(current_seam().api, &replacement))
    , previousDirectory_(std::exchange(current_seam().directory, directory_.get()))
{
}

ScopedHidApiOverride::~ScopedHidApiOverride()
{
    // Runs before the members are destroyed, so the seam no longer points to directory_ when that
    // is deleted.
    current_seam().api = previousApi_;
    current_seam().directory = previousDirectory_;
}

} // namespace cvsw::vorlat
