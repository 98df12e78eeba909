/*
 * Counts hidraw events from a udev monitor, so that a caller can tell by comparing counts whether
 * devices may have changed. The constructor sets the monitor up in steps, and a step that fails
 * leaves it null with the reason as the description. Both the notifier and changeCount() drain the
 * socket through takeNotifications(). A null monitor means not watching, and nothing makes a new
 * one.
 */
#include "cvsw/vorlat/hid/udev_hid_device_watch.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>
#include <libudev.h>

namespace cvsw::vorlat {

namespace {

QString system_error_text(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool udev_daemon_runs(udev* context)
{
    auto* const queue = udev_queue_new(context);
    bool const active = queue && udev_queue_get_udev_is_active(queue) > 0;
    udev_queue_unref(queue);
    return active;
}

} // namespace

UdevHidDeviceWatch::UdevHidDeviceWatch()
{
    if (!QCoreApplication::instance()) {
        description_ = QStringLiteral("there is no event loop to watch them from");
        return;
    }
    udev_ = udev_new();
    if (!udev_) {
        description_ = QStringLiteral("libudev cannot be used: ") + system_error_text(errno);
        return;
    }
    if (!udev_daemon_runs(udev_)) {
        description_ = QStringLiteral("no udev daemon runs");
        return;
    }
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (!monitor_ || udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor_) < 0) {
        // The text is built before stop() runs, so releasing the monitor cannot change errno
        // first.
        stop(QStringLiteral("a udev monitor cannot be made: ") + system_error_text(errno));
        return;
    }
    notifier_ = new QSocketNotifier(udev_monitor_get_fd(monitor_), QSocketNotifier::Read,
                                    QCoreApplication::instance());
    QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [this] { takeNotifications(); });
    description_ = QStringLiteral("through a udev monitor");
}

UdevHidDeviceWatch::~UdevHidDeviceWatch()
{
    // Releases the monitor before its context and cuts the notifier's connection, whose lambda
    // holds this object.
    stop({});
    udev_unref(udev_);
}

bool UdevHidDeviceWatch::isWatching()
{
    // Qt disables a notifier whose socket became invalid.
    if (monitor_ && !(notifier_ && notifier_->isEnabled()))
        stop(QStringLiteral("the udev monitor's notifier stopped"));
    return monitor_ != nullptr;
}

std::uint64_t UdevHidDeviceWatch::changeCount()
{
    // Read here as well, so that waiting events count even if the event loop has not run since.
    takeNotifications();
    return changes_;
}

void UdevHidDeviceWatch::takeNotifications()
{
    while (monitor_) {
        // A null return is judged by errno, which must not be left over from an earlier call.
        errno = 0;
        if (auto* const device = udev_monitor_receive_device(monitor_)) {
            // Only the arrival counts: two waiting events take the count from 4 to 6, then EAGAIN
            // ends the loop.
            udev_device_unref(device);
            ++changes_;
            continue;
        }
        int const error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK)
            return;
        if (error == EINTR)
            continue;
        // What went unread may have been a change.
        ++changes_;
        // The socket overflowed and notifications were lost; the monitor itself goes on.
        if (error == ENOBUFS)
            continue;
        stop(QStringLiteral("the udev monitor failed: ") + system_error_text(error));
    }
}

void UdevHidDeviceWatch::stop(QString const& reason)
{
    // Possibly from inside the notifier's own signal: it goes once that has returned.
    if (notifier_) {
        notifier_->setEnabled(false);
        notifier_->disconnect();
        notifier_->deleteLater();
    }
    // The notifier is disabled by now, so it no longer polls the socket that this closes. Null is
    // accepted, so the destructor may call stop() again.
    udev_monitor_unref(monitor_);
    monitor_ = nullptr;
    description_ = reason;
}

} // namespace cvsw::vorlat
