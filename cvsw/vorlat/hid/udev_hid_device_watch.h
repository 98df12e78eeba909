#pragma once

#include "cvsw/vorlat/hid/hid_api.h"

#include <QPointer>
#include <QSocketNotifier>

struct udev;
struct udev_monitor;

namespace cvsw::vorlat {

// Watches hidraw devices through a libudev monitor, read as the GUI event loop reports it readable. Its
// "udev" events come after the rules ran, so a device's permissions are set once its event is read. Without
// a udev daemon such a monitor never hears anything, so it is not made then; a monitor that fails ends the
// watch for good.
class UdevHidDeviceWatch final : public HidDeviceWatch {
public:
    UdevHidDeviceWatch();
    ~UdevHidDeviceWatch() override;
    UdevHidDeviceWatch(UdevHidDeviceWatch const&) = delete;
    UdevHidDeviceWatch& operator=(UdevHidDeviceWatch const&) = delete;

    bool isWatching() override;
    std::uint64_t changeCount() override;
    QString description() const override { return description_; }

private:
    void takeNotifications();
    void stop(QString const& reason);

    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    // A child of the application, which may go first.
    QPointer<QSocketNotifier> notifier_;
    std::uint64_t changes_ = 0;
    QString description_;
};

} // namespace cvsw::vorlat
