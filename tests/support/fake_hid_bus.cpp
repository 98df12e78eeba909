/*
 * Keeps an in-memory HID bus in which each plugged device is one shared state record. The bus, the
 * FakeHidDevice a test holds and the open handles all point to that record, so whatever a test
 * sets takes effect at the host's next call. Host writes pass through a handle into the record and
 * on to the write handler; reports a test sends wait in a queue until a handle reads them. An
 * unplugged record stays in the bus's list, marked absent. The bus and its devices also share one
 * watch, whose counter they raise.
 */
#include "tests/support/fake_hid_bus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

namespace cvu::test {

struct FakeHidWatchState final : cvsw::vorlat::HidDeviceWatch {
    bool isWatching() override { return watchable; }
    std::uint64_t changeCount() override { return changes; }
    QString description() const override
    {
        return watchable ? QStringLiteral("on the fake bus")
                         : QStringLiteral("the fake bus may not be watched");
    }

    bool watchable = true;
    std::uint64_t changes = 0;
};

// Nothing sets present back to true once unplug() cleared it: a device that returns is plugged as
// a new record, and handles to the old one keep failing.
struct FakeHidDeviceState {
    std::shared_ptr<FakeHidWatchState> watch;
    cvsw::vorlat::HidDeviceInfo info;
    std::deque<QByteArray> inputReports;
    QList<QByteArray> writtenReports;
    std::function<void(QByteArray const&)> writeHandler;
    bool acceptsWrites = true;
    bool refusesOpen = false;
    bool deniesPermission = false;
    bool present = true;
    int openHandles = 0;
    int readCalls = 0;
};

namespace {

QString const UNPLUGGED = QStringLiteral("device unplugged");

class FakeHidHandle final : public cvsw::vorlat::HidDevice {
public:
    explicit FakeHidHandle(std::shared_ptr<FakeHidDeviceState> device)
        : device_(std::move(device))
    {
        // Counted here and in the destructor, so that the bus can tell at its end whether a handle
        // was left open.
        ++device_->openHandles;
    }
    ~FakeHidHandle() override { --device_->openHandles; }
    FakeHidHandle(FakeHidHandle const&) = delete;
    FakeHidHandle& operator=(FakeHidHandle const&) = delete;

    bool setNonBlocking(bool nonBlocking) override
    {
        nonBlocking_ = nonBlocking;
        return device_->present;
    }

    int write(std::span<std::uint8_t const> report) override
    {
        // Absence is checked before acceptsWrites, so an unplugged device gives -1 even when it
        // was set to accept nothing.
        if (!device_->present)
            return fail(UNPLUGGED);
        if (!device_->acceptsWrites)
            return 0;
        QByteArray const bytes(reinterpret_cast<char const*>(report.data()), qsizetype(report.size()));
        // Recorded before the handler runs, so a handler that looks at writtenReports() finds this
        // report as the last one. If the handler unplugs the device, this write still returns its
        // full size and the next call fails.
        device_->writtenReports.append(bytes);
        if (device_->writeHandler)
            device_->writeHandler(bytes);
        return int(report.size());
    }

    int read(std::span<std::uint8_t> buffer) override
    {
        ++device_->readCalls;
        if (!device_->present)
            return fail(UNPLUGGED);
        // Only a non-blocking handle may find the queue empty. A blocking one fails the test but
        // still gets 0, so the test ends instead of hanging.
        if (device_->inputReports.empty()) {
            if (!nonBlocking_)
                ADD_FAILURE() << "a blocking read with no report waiting never returns on a real device";
            return 0;
        }
        auto const report = device_->inputReports.front();
        device_->inputReports.pop_front();
        // One read uses up one whole report. With a 16-byte buffer a 64-byte report gives 16
        // bytes, the other 48 are dropped, and the next read starts at the next report.
        auto const count = std::min(buffer.size(), std::size_t(report.size()));
        std::copy_n(report.constData(), count, buffer.data());
        return int(count);
    }

    QString errorText() const override { return error_; }

private:
    int fail(QString const& reason)
    {
        error_ = reason;
        return -1;
    }

    std::shared_ptr<FakeHidDeviceState> device_;
    bool nonBlocking_ = false;
    QString error_;
};

} // namespace

FakeHidDevice::FakeHidDevice(std::shared_ptr<FakeHidDeviceState> state)
    : state_(std::move(state))
{
}

cvsw::vorlat::HidDeviceInfo const& FakeHidDevice::info() const
{
    return state_->info;
}

void FakeHidDevice::sendReport(QByteArray const& report)
{
    state_->inputReports.push_back(report);
}

QList<QByteArray> const& FakeHidDevice::writtenReports() const
{
    return state_->writtenReports;
}

void FakeHidDevice::setWriteHandler(std::function<void(QByteArray const&)> handler)
{
    state_->writeHandler = std::move(handler);
}

void FakeHidDevice::setAcceptsWrites(bool accepts)
{
    state_->acceptsWrites = accepts;
}

void FakeHidDevice::setRefusesOpen(bool refuses)
{
    state_->refusesOpen = refuses;
}

void FakeHidDevice::setDeniesPermission(bool denies)
{
    state_->deniesPermission = denies;
    // Every call counts as a change, even one that sets the value it already had.
    ++state_->watch->changes;
}

void FakeHidDevice::setPortPath(QString const& port)
{
    state_->info.portPath = port;
    ++state_->watch->changes;
}

void FakeHidDevice::unplug()
{
    // Only the first unplug counts as a change; repeating it leaves the counter alone.
    if (state_->present)
        ++state_->watch->changes;
    state_->present = false;
    state_->inputReports.clear();
}

bool FakeHidDevice::isPresent() const
{
    return state_->present;
}

int FakeHidDevice::openHandleCount() const
{
    return state_->openHandles;
}

int FakeHidDevice::readCount() const
{
    return state_->readCalls;
}

FakeHidBus::FakeHidBus()
    : watch_(std::make_shared<FakeHidWatchState>())
{
}

FakeHidBus::~FakeHidBus()
{
    // Unplugged devices are still in the list, so a handle kept past its device's unplug is caught
    // too.
    for (auto const& device : devices_)
        EXPECT_EQ(device->openHandles, 0)
            << "a handle to " << device->info.path.toStdString() << " outlives the bus";
}

FakeHidDevice FakeHidBus::plug(cvsw::vorlat::HidDeviceInfo const& info)
{
    auto state = std::make_shared<FakeHidDeviceState>();
    state->watch = watch_;
    state->info = info;
    // Only devices without a port draw from the counter: plugging one without, one with "1-7" and
    // one without gives "1-1", "1-7" and "1-2".
    if (state->info.portPath.isEmpty())
        state->info.portPath = QStringLiteral("1-%1").arg(++portsGiven_);
    ++watch_->changes;
    devices_.push_back(state);
    return FakeHidDevice(std::move(state));
}

std::vector<cvsw::vorlat::HidDeviceInfo> FakeHidBus::enumerate(std::uint16_t vendorId,
                                                               std::uint16_t productId)
{
    ++enumerationCount_;
    std::vector<cvsw::vorlat::HidDeviceInfo> found;
    // An id of 0 matches any device, as in hidapi's enumeration.
    for (auto const& device : devices_)
        if (device->present && (vendorId == 0 || device->info.vendorId == vendorId) &&
            (productId == 0 || device->info.productId == productId)) {
            found.push_back(device->info);
            // Clears the port in the returned copy only; the device keeps its own, and it shows
            // again once ports are reported.
            if (!reportsPorts_)
                found.back().portPath.clear();
        }
    return found;
}

void FakeHidBus::setWatchable(bool watchable)
{
    watch_->watchable = watchable;
}

cvsw::vorlat::HidDeviceWatch& FakeHidBus::deviceWatch()
{
    return *watch_;
}

bool FakeHidBus::lacksPermission(QString const& path) const
{
    auto const match = findPresent(path);
    return match != devices_.end() && (*match)->deniesPermission;
}

// Absent records are skipped, so a path that was used before an unplug finds the device plugged
// there since. Gives end() if there is none.
std::vector<std::shared_ptr<FakeHidDeviceState>>::const_iterator
FakeHidBus::findPresent(QString const& path) const
{
    return std::find_if(devices_.begin(), devices_.end(),
                        [&path](auto const& device) { return device->present && device->info.path == path; });
}

std::unique_ptr<cvsw::vorlat::HidDevice> FakeHidBus::openPath(QString const& path)
{
    pathOpenRequests_.append(path);
    auto const match = findPresent(path);
    // Denied permission is decided before openDevice() looks at refusesOpen, so a device with both
    // set reports the missing permission.
    if (match != devices_.end() && (*match)->deniesPermission) {
        lastError_ = QStringLiteral("Permission denied");
        lastOpenLackedPermission_ = true;
        return nullptr;
    }
    return openDevice(match == devices_.end() ? nullptr : *match);
}

std::unique_ptr<cvsw::vorlat::HidDevice> FakeHidBus::open(std::uint16_t vendorId, std::uint16_t productId,
                                                          QString const& serialNumber)
{
    idOpenRequests_.push_back({vendorId, productId, serialNumber});
    // Unlike in enumerate(), an id of 0 is compared literally here. An empty serial number matches
    // any device, and the one plugged first wins.
    auto const match = std::find_if(devices_.begin(), devices_.end(), [&](auto const& device) {
        return device->present && device->info.vendorId == vendorId && device->info.productId == productId &&
               (serialNumber.isEmpty() || device->info.serialNumber == serialNumber);
    });
    return openDevice(match == devices_.end() ? nullptr : *match);
}

std::unique_ptr<cvsw::vorlat::HidDevice>
FakeHidBus::openDevice(std::shared_ptr<FakeHidDeviceState> const& device)
{
    // Takes back what an earlier denied openPath() left, so the flag speaks of the latest open.
    lastOpenLackedPermission_ = false;
    if (!device) {
        lastError_ = QStringLiteral("no such device");
        return nullptr;
    }
    if (device->refusesOpen) {
        lastError_ = QStringLiteral("device is busy");
        return nullptr;
    }
    lastError_.clear();
    return std::make_unique<FakeHidHandle>(device);
}

} // namespace cvu::test
