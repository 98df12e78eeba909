#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// The one way to the USB HID stack. Everything that enumerates or talks to HID devices goes through
// hid_api(); the real hidapi is the default and tests install a fake bus with ScopedHidApiOverride.
namespace cvsw::vorlat {

// One entry of an enumeration; hidapi reports one entry per HID interface of a device.
struct HidDeviceInfo {
    QString path; // the platform path, for HidApi::openPath; empty when none is reported
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    QString serialNumber;
    int interfaceNumber = -1;
    // The physical USB port the device is plugged into ("1-2.3" on Linux); empty where the platform
    // reports none. A device that resets comes back on the same port; another one is on another.
    QString portPath;
};

// An open device. Destroying it closes it.
class HidDevice {
public:
    virtual ~HidDevice() = default;

    virtual bool setNonBlocking(bool nonBlocking) = 0;
    // The report id first, then the report's data. Returns the bytes written, or -1 on an error; a device
    // that was unplugged fails every later call on this handle.
    virtual int write(std::span<std::uint8_t const> report) = 0;
    // One input report (without a report id for devices that number none), at most buffer.size() bytes.
    // Returns the bytes read, 0 when a non-blocking device has no report waiting, or -1 on an error.
    virtual int read(std::span<std::uint8_t> buffer) = 0;
    // The reason for this device's last failure.
    virtual QString errorText() const = 0;
};

class HidApi {
public:
    virtual ~HidApi() = default;

    // The devices present now with these ids; 0 for an id matches any.
    virtual std::vector<HidDeviceInfo> enumerate(std::uint16_t vendorId, std::uint16_t productId) = 0;
    // Null when the device cannot be opened; lastErrorText() says why.
    virtual std::unique_ptr<HidDevice> openPath(QString const& path) = 0;
    // The first device whose ids equal these (0 is not a wildcard here) and, unless serialNumber is
    // empty, whose serial number equals it. Null when none can be opened; lastErrorText() says why.
    virtual std::unique_ptr<HidDevice> open(std::uint16_t vendorId, std::uint16_t productId,
                                            QString const& serialNumber) = 0;
    // The reason the last enumeration or open failed.
    virtual QString lastErrorText() const = 0;
    // Whether the last openPath failed because this user may not open the device (a Linux hidraw node
    // that no udev rule opens to the user), rather than because it is missing or busy.
    virtual bool lastOpenLackedPermission() const = 0;
};

// The implementation in use: the real hidapi unless a ScopedHidApiOverride is alive.
HidApi& hid_api();

// Makes hid_api() return `replacement` while it lives; overrides nest and restore in reverse order.
// Every device opened through the replacement must be closed before the replacement is destroyed.
class ScopedHidApiOverride {
public:
    explicit ScopedHidApiOverride(HidApi& replacement);
    ~ScopedHidApiOverride();
    ScopedHidApiOverride(ScopedHidApiOverride const&) = delete;
    ScopedHidApiOverride& operator=(ScopedHidApiOverride const&) = delete;

private:
    HidApi* previous_;
};

} // namespace cvsw::vorlat
