#pragma once

#include "tests/support/emulated_control_pod.h"
#include "tests/support/fake_hid_bus.h"
#include "tests/support/fake_vorlat_device.h"

#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace cvu::test {

// A Pellam detector on a FakeHidBus: its control pod speaks control messages in COBS frames over 64-byte
// reports, and the Tamber module answers behind the pod's tunnel while the pod runs its application. Both
// answer from the command table of EmulatedControlPod. Replies leave from the event loop as soon as they are
// due, never inside the host's write.
class EmulatedPellamDetector {
public:
    // The two USB product ids a Pellam detector enumerates under; neither tells which firmware runs.
    static constexpr std::uint16_t PRIMARY_PRODUCT_ID = FakeVorlatDevice::COBS_PRODUCT_ID;
    static constexpr std::uint16_t ALTERNATE_PRODUCT_ID = 0x1110;
    // The tunnel channel the Tamber module listens on.
    static constexpr std::uint8_t TAMBER_CHANNEL = 1;
    // After answering a reset the pod leaves the bus this soon, and comes back after its absence.
    static constexpr int RESET_LEAVE_MS = 30;
    static constexpr int DEFAULT_RESET_ABSENCE_MS = 200;
    static constexpr qint64 DEFAULT_TAMBER_RESTART_MS = 300;

    enum class Unit { POD, TAMBER };
    struct LoggedCommand {
        Unit unit;
        EmulatedControlPod::ReceivedCommand command; // time-stamped on that unit's clock
    };

    EmulatedPellamDetector(FakeHidBus& bus, QString const& path,
                           std::uint16_t productId = PRIMARY_PRODUCT_ID);
    // Leaves the bus.
    ~EmulatedPellamDetector();
    EmulatedPellamDetector(EmulatedPellamDetector const&) = delete;
    EmulatedPellamDetector& operator=(EmulatedPellamDetector const&) = delete;

    FakeHidBus& bus() { return bus_; }
    EmulatedControlPod& pod() { return pod_; }
    EmulatedControlPod& tamber() { return tamber_; }
    // The commands of both units, in the order they arrived.
    std::vector<LoggedCommand> const& commandLog() const { return log_; }
    // Told of each command as it is logged, after its unit took it and before its answer leaves, so that a
    // fault lands on exactly that command. The observer may make the detector leave, not come back.
    void addCommandObserver(std::function<void(LoggedCommand const&)> observer)
    {
        commandObservers_.push_back(std::move(observer));
    }
    // Told of each answer as it leaves; the observer may make the detector leave, not come back.
    void addAnswerObserver(std::function<void(Unit, Bytes const&)> observer)
    {
        answerObservers_.push_back(std::move(observer));
    }

    // "HID::0x…::0x…::path" of the device as it is on the bus now.
    QString location() const { return device_->location(); }
    // The USB port it is plugged into: the bus gives it one, and it comes back on it after every leave.
    QString const& port() const { return port_; }
    // Unplugs it and plugs it into another port, as a person who moves the cable would.
    void moveToPort(QString const& port);
    std::uint16_t productId() { return device_->hid().info().productId; }
    bool isPresent() { return device_->hid().isPresent(); }
    // While true the device stays on the bus but cannot be opened, as when another program holds it.
    void refuseOpens(bool refuses) { device_->hid().setRefusesOpen(refuses); }
    // While true the device stays on the bus but this user may not open it, as without a udev rule.
    void denyPermission(bool denies) { device_->hid().setDeniesPermission(denies); }

    // Leaves the bus: open handles fail as hidapi's do, and replies still due are lost.
    void vanish();
    // Comes back, as after a reset, as a new device under a new path with its tunnel closed; set the
    // pod's firmware first to come back in the bootloader.
    void reappear(QString const& path, std::uint16_t productId);
    void reappear(QString const& path) { reappear(path, device_->hid().info().productId); }
    // Leaves now and comes back under a new path after this long, in place of any return a reset had
    // scheduled.
    void leaveFor(int absenceMs);

    // Sees every frame the detector takes from the host and every frame it sends, in the order they pass:
    // a recording of a conversation.
    using FrameTap = std::function<void(bool fromHost, ReceivedFrame const& frame)>;
    void setFrameTap(FrameTap tap) { tap_ = std::move(tap); }

    // A reset of the pod takes the detector off the bus; it comes back under a new path after this long,
    // or never.
    void setResetAbsenceMs(int milliseconds) { resetAbsenceMs_ = milliseconds; }
    int resetAbsenceMs() const { return resetAbsenceMs_; }
    void setReturnsAfterReset(bool returns) { returnsAfterReset_ = returns; }

private:
    void plug(QString const& path, std::uint16_t productId);
    void takeFrame(ReceivedFrame const& frame);
    void takeTunnelSetUp(Bytes const& payload);
    void takeTunnelData(Bytes const& payload);
    void deliver(Unit unit, EmulatedControlPod& target, Bytes const& message);
    void send(ReceivedFrame const& frame);
    void sendDueReplies();
    void tellAnswer(Unit unit, Bytes const& answer);
    // Wakes when the next reply of either unit is due, and not before: an idle detector costs nothing.
    void scheduleReplies();
    void leaveForReset();
    void returnAfter(int absenceMs);

    FakeHidBus& bus_;
    std::unique_ptr<FakeVorlatDevice> device_;
    EmulatedControlPod pod_;
    EmulatedControlPod tamber_;
    std::set<std::uint8_t> openChannels_;
    std::vector<LoggedCommand> log_;
    QTimer replyTimer_;
    QString basePath_;
    QString port_;
    int resets_ = 0;
    int resetAbsenceMs_ = DEFAULT_RESET_ABSENCE_MS;
    bool returnsAfterReset_ = true;
    QTimer resetTimer_;
    FrameTap tap_;
    std::vector<std::function<void(LoggedCommand const&)>> commandObservers_;
    std::vector<std::function<void(Unit, Bytes const&)>> answerObservers_;
};

} // namespace cvu::test
