#pragma once

#include "cvsw/vorlat/hid/hid_api.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace cvu::test {

struct FakeHidDeviceState;
struct FakeHidWatchState;

// One device plugged into a FakeHidBus. It behaves as hidapi does: reads take one queued input report
// each, writes record the report and hand it to the write handler, and after unplug() every open handle
// fails with -1 while the bus neither lists nor opens the device again.
class FakeHidDevice {
public:
    explicit FakeHidDevice(std::shared_ptr<FakeHidDeviceState> state);

    cvsw::vorlat::HidDeviceInfo const& info() const;

    // Queues an input report for the host to read.
    void sendReport(QByteArray const& report);
    // Every report the host wrote, report id first.
    QList<QByteArray> const& writtenReports() const;
    // Called with each written report (report id first); an emulated device answers from here.
    void setWriteHandler(std::function<void(QByteArray const&)> handler);

    // While false, writes return 0 (accepted nothing) and record nothing.
    void setAcceptsWrites(bool accepts);
    // While true, opening fails as if another program held the device.
    void setRefusesOpen(bool refuses);
    // While true, the device is listed but opening it by path fails for lack of permission, as a Linux
    // hidraw node does that no udev rule opens to the user. A change is reported to the bus's watch.
    void setDeniesPermission(bool denies);
    // Plugs it into this port, as a device that comes back where it left.
    void setPortPath(QString const& port);
    void unplug();

    bool isPresent() const;
    int openHandleCount() const;
    // Reads asked of any handle, successful or not.
    int readCount() const;

private:
    std::shared_ptr<FakeHidDeviceState> state_;
};

// A HID bus for tests: install it with cvsw::vorlat::ScopedHidApiOverride. Its watch reports every plug,
// unplug and permission change, as a udev monitor does.
class FakeHidBus final : public cvsw::vorlat::HidApi {
public:
    struct IdOpenRequest {
        std::uint16_t vendorId;
        std::uint16_t productId;
        QString serialNumber;
    };

    FakeHidBus();
    ~FakeHidBus() override;

    // Devices are listed and found in the order they were plugged in. A device plugged without a port
    // gets a port of its own.
    FakeHidDevice plug(cvsw::vorlat::HidDeviceInfo const& info);
    // While false, the bus reports no ports, as a platform that has none.
    void setReportsPorts(bool reports) { reportsPorts_ = reports; }

    // Every path and every set of ids an open was asked for, in order, successful or not.
    QStringList const& pathOpenRequests() const { return pathOpenRequests_; }
    std::vector<IdOpenRequest> const& idOpenRequests() const { return idOpenRequests_; }
    // Enumerations asked of the bus so far.
    int enumerationCount() const { return enumerationCount_; }
    // While false, the watch reports that it cannot watch, as where no udev daemon runs.
    void setWatchable(bool watchable);

    std::vector<cvsw::vorlat::HidDeviceInfo> enumerate(std::uint16_t vendorId,
                                                       std::uint16_t productId) override;
    std::unique_ptr<cvsw::vorlat::HidDevice> openPath(QString const& path) override;
    std::unique_ptr<cvsw::vorlat::HidDevice> open(std::uint16_t vendorId, std::uint16_t productId,
                                                  QString const& serialNumber) override;
    QString lastErrorText() const override { return lastError_; }
    bool lastOpenLackedPermission() const override { return lastOpenLackedPermission_; }
    bool lacksPermission(QString const& path) const override;
    cvsw::vorlat::HidDeviceWatch& deviceWatch() override;

private:
    std::vector<std::shared_ptr<FakeHidDeviceState>>::const_iterator findPresent(QString const& path) const;
    std::unique_ptr<cvsw::vorlat::HidDevice> openDevice(std::shared_ptr<FakeHidDeviceState> const& device);

    std::vector<std::shared_ptr<FakeHidDeviceState>> devices_;
    QStringList pathOpenRequests_;
    std::vector<IdOpenRequest> idOpenRequests_;
    std::shared_ptr<FakeHidWatchState> watch_;
    int enumerationCount_ = 0;
    QString lastError_;
    bool lastOpenLackedPermission_ = false;
    int portsGiven_ = 0;
    bool reportsPorts_ = true;
};

} // namespace cvu::test
