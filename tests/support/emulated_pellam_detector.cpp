/*
 * Puts two emulated units behind one fake HID device: the pod answers plain control frames, and
 * the second unit is reached through tunnel frames on a channel the host has opened. Frames come
 * in through takeFrame, deliver passes them to a unit and logs what it recorded, and one timer
 * collects the replies of both units and sends them back. Each plug makes a new device, while the
 * units with their files and state live on. A second timer runs absences from the bus, first to
 * leave after a pod reset and then to return.
 */
#include "tests/support/emulated_pellam_detector.h"

#include "cvsw/vorlat/control/file_transfer_commands.h"
#include "cvsw/vorlat/control/product_type_id.h"
#include "cvsw/vorlat/frame_portal.h"

namespace cvu::test {

namespace {

namespace frame_type = cvsw::vorlat::frame_type;

// Host to device, as the tunnel connection sends them.
constexpr std::uint8_t OPEN_REQUEST = 0x42;
constexpr std::uint8_t OPEN_MARKER = 0xA2;
constexpr std::uint8_t CHANNEL_MASK = 0x0F;
constexpr std::size_t SET_UP_SIZE = 3;
// The channel byte and the type of the inner frame, ahead of the message itself.
constexpr std::size_t DATA_HEADER_SIZE = 2;

} // namespace

EmulatedPellamDetector::EmulatedPellamDetector(FakeHidBus& bus, QString const& path, std::uint16_t productId)
    : bus_(bus)
    , basePath_(path)
{
    tamber_.reportProductType(cvsw::vorlat::product_type::NORDIC_BLUETOOTH_LE_GATEWAY);
    // Values of its own, so that a test sees which unit answered.
    auto& tamber = tamber_.identity();
    tamber.softwareMajor = 2;
    tamber.softwareMinor = 4;
    tamber.softwarePatch = 9;
    tamber.productModel = 2; // an Ostrel module model with an operator password
    tamber.serialNumber = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
                           0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF};
    using Firmware = EmulatedControlPod::Firmware;
    std::set<std::uint16_t> const tamberImages{cvsw::corvane::file_id::TAMBER_CPUAPP_IMAGE,
                                               cvsw::corvane::file_id::TAMBER_CPUNET_IMAGE};
    // This unit takes its images while its application runs, so a reset from there installs them;
    // its bootloader offers no slots.
    tamber_.setFileSlots(Firmware::BOOTLOADER, {});
    tamber_.setFileSlots(Firmware::APPLICATION, tamberImages);
    tamber_.setFilesForNewFirmware(tamberImages);
    // The tunnelled unit restarts by falling silent and the device stays on the bus, whereas a pod
    // reset takes the whole device away.
    tamber_.setRestartSilenceMs(DEFAULT_TAMBER_RESTART_MS);
    pod_.setResetHandler([this](Firmware) { leaveForReset(); });
    resetTimer_.setSingleShot(true);
    plug(path, productId);
    replyTimer_.setSingleShot(true);
    // Qt's default coarse timers may be off by some 5 percent, which would blur the reply delays.
    replyTimer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&replyTimer_, &QTimer::timeout, &replyTimer_, [this] { sendDueReplies(); });
}

EmulatedPellamDetector::~EmulatedPellamDetector()
{
    vanish();
}

// Leaves device_ in place until plug replaces it. It can run twice in a row: after a reset,
// reappear calls it again on a device already gone.
void EmulatedPellamDetector::vanish()
{
    device_->hid().unplug();
}

void EmulatedPellamDetector::reappear(QString const& path, std::uint16_t productId)
{
    vanish();
    plug(path, productId);
}

void EmulatedPellamDetector::leaveForReset()
{
    // The answer to the reset leaves first; then the device drops off the bus and enumerates anew.
    QObject::disconnect(&resetTimer_, &QTimer::timeout, nullptr, nullptr);
    // The same timer serves leaving and returning, so the earlier slot has to be disconnected
    // first or both would run on one timeout.
    QObject::connect(&resetTimer_, &QTimer::timeout, &resetTimer_, [this] {
        vanish();
        if (returnsAfterReset_)
            returnAfter(resetAbsenceMs_);
    });
    // Gives the reply time to go out; one delayed beyond this finds the device gone and is dropped
    // in sendDueReplies.
    resetTimer_.start(RESET_LEAVE_MS);
}

void EmulatedPellamDetector::leaveFor(int absenceMs)
{
    vanish();
    returnAfter(absenceMs);
}

// Takes over resetTimer_, so a departure or return still waiting on it is cancelled.
void EmulatedPellamDetector::returnAfter(int absenceMs)
{
    QObject::disconnect(&resetTimer_, &QTimer::timeout, nullptr, nullptr);
    // The counter is shared with moveToPort, so no number repeats: a reset and then a move give
    // reset-1 and moved-2 under the base path.
    QObject::connect(&resetTimer_, &QTimer::timeout, &resetTimer_,
                     [this] { reappear(QString("%1/reset-%2").arg(basePath_).arg(++resets_)); });
    resetTimer_.start(absenceMs);
}

void EmulatedPellamDetector::moveToPort(QString const& port)
{
    // Set before reappear, because plug gives the new device the port stored here.
    port_ = port;
    reappear(QString("%1/moved-%2").arg(basePath_).arg(++resets_));
}

void EmulatedPellamDetector::plug(QString const& path, std::uint16_t productId)
{
    // Open channels belong to one connection, so the host has to set up the tunnel again after
    // each plug.
    openChannels_.clear();
    // The new device is built before the old one is destroyed, which is why reappear takes the old
    // one off the bus first.
    device_ = std::make_unique<FakeVorlatDevice>(bus_, path, productId);
    // A device that resets enumerates again on the port its cable is in.
    if (port_.isEmpty())
        port_ = device_->hid().info().portPath;
    else
        device_->hid().setPortPath(port_);
    device_->setFrameHandler([this](ReceivedFrame const& frame) { takeFrame(frame); });
}

void EmulatedPellamDetector::takeFrame(ReceivedFrame const& frame)
{
    // The tap sees each frame before it is sorted, including those that are then ignored.
    if (tap_)
        tap_(true, frame);
    switch (frame.type) {
    case frame_type::CONTROL:
        deliver(Unit::POD, pod_, frame.payload);
        break;
    case frame_type::TUNNEL_SETUP:
        takeTunnelSetUp(frame.payload);
        break;
    case frame_type::TUNNEL_DATA:
        takeTunnelData(frame.payload);
        break;
    default:
        break;
    }
}

void EmulatedPellamDetector::takeTunnelSetUp(Bytes const& payload)
{
    // Anything else is ignored without an answer. Only the low four bits name the channel, so 0x13
    // opens channel 3.
    if (payload.size() == SET_UP_SIZE && payload[0] == OPEN_REQUEST && payload[2] == OPEN_MARKER)
        openChannels_.insert(payload[1] & CHANNEL_MASK);
}

void EmulatedPellamDetector::takeTunnelData(Bytes const& payload)
{
    // The size is tested first, as payload[1] does not exist in a shorter frame.
    if (payload.size() < DATA_HEADER_SIZE || payload[1] != frame_type::CONTROL)
        return;
    auto const channel = std::uint8_t(payload[0] & CHANNEL_MASK);
    // The tunnel works only while the pod runs its application; in the bootloader the frame is
    // dropped even on an open channel.
    if (channel != TAMBER_CHANNEL || !openChannels_.contains(channel) ||
        pod_.firmware() != EmulatedControlPod::Firmware::APPLICATION)
        return;
    deliver(Unit::TAMBER, tamber_, Bytes(payload.begin() + DATA_HEADER_SIZE, payload.end()));
}

void EmulatedPellamDetector::deliver(Unit unit, EmulatedControlPod& target, Bytes const& message)
{
    // The unit may not record a message, so the sizes before and after tell whether there is
    // something to log.
    auto const before = target.received().size();
    target.receive(message);
    if (target.received().size() > before) {
        log_.push_back({unit, target.received().back()});
        // A copy, so observers keep a stable entry even if one of them causes log_ to grow.
        auto const logged = log_.back();
        for (auto const& observer : commandObservers_)
            observer(logged);
    }
    scheduleReplies();
}

void EmulatedPellamDetector::scheduleReplies()
{
    std::optional<qint64> next;
    // Finds the earlier due time of the two units, as they share one timer.
    for (auto const* unit : {&pod_, &tamber_})
        if (auto const due = unit->msUntilNextReply(); due && (!next || *due < *next))
            next = due;
    if (!next)
        return;
    // Restarts only to fire sooner: with 50 ms left, a reply due in 20 moves the timer and one due
    // in 80 does not. That one is scheduled again once the timer has fired.
    if (!replyTimer_.isActive() || replyTimer_.remainingTime() > *next)
        replyTimer_.start(int(*next));
}

void EmulatedPellamDetector::sendDueReplies()
{
    // A device that left the bus has lost what it was about to say.
    while (auto const reply = pod_.takeReply()) {
        // The reply has already been taken from the queue, so skipping it here discards it for
        // good.
        if (!isPresent())
            continue;
        send({frame_type::CONTROL, *reply});
        tellAnswer(Unit::POD, *reply);
    }
    while (auto const reply = tamber_.takeReply()) {
        if (!isPresent())
            continue;
        // Puts back the two header bytes that takeTunnelData strips; observers get the bare reply
        // without them.
        Bytes payload{TAMBER_CHANNEL, frame_type::CONTROL};
        payload.insert(payload.end(), reply->begin(), reply->end());
        send({frame_type::TUNNEL_DATA, payload});
        tellAnswer(Unit::TAMBER, *reply);
    }
    // Replies that are not due yet are still queued and need the timer again.
    scheduleReplies();
}

void EmulatedPellamDetector::send(ReceivedFrame const& frame)
{
    // Told before the frame leaves, so a host that reacts at once cannot appear in the tap ahead
    // of it.
    if (tap_)
        tap_(false, frame);
    device_->sendFrame(frame.type, frame.payload);
}

void EmulatedPellamDetector::tellAnswer(Unit unit, Bytes const& answer)
{
    for (auto const& observer : answerObservers_)
        observer(unit, answer);
}

} // namespace cvu::test
