// The tunnel that carries the wireless module's conversation inside the pod's frames. Every frame the pod
// sends reaches the tunnel, which must hand its centres exactly the control messages of its own channel
// that come from the device side, and must put every message its centre queues into a data frame of its
// channel and facet. The input is
//   the tunnel port (two bytes, big-endian), the facet (odd: OUT), the forwarding port (two bytes), then
//   records of [what][length][bytes]: bit 4 of `what` set queues the bytes on the tunnel's centre as a
//   message; clear, the pod sends a frame of type bytes[0] with the rest as its payload, and bits 0-3
//   say what the centre does with a message that frame brings: bit 0 echoes it back, bit 1 pumps the
//   tunnel again, bit 2 drops the tunnel, bit 3 unsubscribes the centre.
// The tunnel is pumped after every record.
#include "cvsw/vorlat/basic_std_vector_buffer.h"
#include "cvsw/vorlat/control_centre.h"
#include "cvsw/vorlat/frame_portal.h"
#include "fuzz/fuzz_support.h"
#include "fwup/connection/frame_handler.h"
#include "fwup/connection/vorlat_connection.h"
#include "tests/support/vorlat_test_doubles.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace frame_type = cvsw::vorlat::frame_type;

constexpr std::uint8_t HIGHEST_CHANNEL = 15;
constexpr std::uint8_t OUT_FACET_BIT = 0x10;
constexpr std::uint8_t QUEUE_MESSAGE = 0x10;
enum Reaction : std::uint8_t { ECHO = 1, PUMP_AGAIN = 2, DROP_TUNNEL = 4, UNSUBSCRIBE = 8 };

struct Frame {
    std::uint8_t type;
    QByteArray payload;
};

// Every frame the tunnel takes from the pod, whatever its inner type.
struct FrameRecorder final : fwup::FrameHandler {
    void handleFrame(std::uint8_t frameType, QByteArray const& payload) override
    {
        frames.push_back({frameType, payload});
    }
    std::vector<Frame> frames;
};

// The pod's side of the link, in memory: what it is given to receive reaches the connection's listeners
// at the next pump; what the connection sends is kept.
class ScriptedPod final : public fwup::VorlatConnection {
public:
    void sendFrame(std::uint8_t frameType, QByteArray const& payload) override
    {
        sent.push_back({frameType, payload});
    }
    bool isOpen() const override { return true; }

    std::deque<Frame> toReceive;
    std::vector<Frame> sent;

private:
    void pump() override
    {
        while (!toReceive.empty()) {
            Frame const frame = toReceive.front();
            toReceive.pop_front();
            deliverFrame(frame.type, frame.payload, true);
        }
    }
};

QByteArray bytes(std::initializer_list<std::uint8_t> values)
{
    QByteArray result;
    for (auto const value : values)
        result.append(char(value));
    return result;
}

std::uint8_t capped(std::uint16_t port)
{
    return std::min<std::uint8_t>(std::uint8_t(port & 0xFF), HIGHEST_CHANNEL);
}

class Run {
public:
    Run(std::uint16_t tunnelPort, bool out, std::uint16_t forwardingPort)
        : channel_(capped(tunnelPort))
        , header_(std::uint8_t(channel_ | (out ? OUT_FACET_BIT : 0)))
    {
        auto const location = QStringLiteral("TNLV3::%1::%2::%3::HID::0x1a2b::0x1111::/dev/hidraw0")
                                  .arg(tunnelPort)
                                  .arg(out ? QStringLiteral("OUT") : QStringLiteral("IN"))
                                  .arg(forwardingPort);
        tunnel_ = fwup::VorlatConnection::establishTunnelOnConnection(pod_, location);
        if (!tunnel_)
            std::abort();
        if (pod_->sent.size() != 2 || pod_->sent[0].payload != bytes({0x42, channel_, 0xA2}) ||
            pod_->sent[1].payload != bytes({0x44, channel_, capped(forwardingPort)}) ||
            pod_->sent[0].type != frame_type::TUNNEL_SETUP || pod_->sent[1].type != frame_type::TUNNEL_SETUP)
            std::abort();
        pod_->sent.clear();
        tunnel_->addFrameListener(taken_);
        tunnel_->addControlCentre(centre_);
        centre_->setInterceptFunction([this](cvsw::vorlat::control::Mode mode,
                                             cvsw::vorlat::control::Group group, std::uint16_t id,
                                             std::uint8_t const* body, std::size_t size) {
            dispatched_.push_back(message_of(mode, group, id, body, size));
            react(dispatched_.back());
            return true;
        });
    }

    void queue(Bytes const& message)
    {
        queued_.push_back(message);
        centre_->queueMessage(message);
        pump();
    }

    void podSends(std::uint8_t reaction, std::uint8_t type, QByteArray const& payload)
    {
        reaction_ = reaction;
        auto const takenBefore = taken_->frames.size();
        auto const dispatchedBefore = dispatched_.size();
        bool const open = tunnel_ != nullptr;
        bool const listening = open && subscribed_;
        pod_->toReceive.push_back({type, payload});
        pump();

        // The tunnel takes a data frame of its channel from the device side, whatever it carries.
        bool const taken = open && type == frame_type::TUNNEL_DATA && payload.size() >= 2 &&
                           (std::uint8_t(payload[0]) & 0x0F) == channel_ &&
                           (std::uint8_t(payload[0]) & OUT_FACET_BIT) == 0;
        if (taken_->frames.size() != takenBefore + (taken ? 1 : 0))
            std::abort();
        QByteArray const inner = payload.mid(2);
        if (taken && (taken_->frames.back().type != std::uint8_t(payload[1]) ||
                      taken_->frames.back().payload != inner))
            std::abort();
        // Its centre sees the control messages among them.
        bool const dispatched = taken && listening && std::uint8_t(payload[1]) == frame_type::CONTROL &&
                                inner.size() >= qsizetype(cvsw::vorlat::control::HEADER_SIZE) &&
                                cvsw::vorlat::control::group_of_header(std::uint8_t(inner[0])) <
                                    cvsw::vorlat::control::GROUP_COUNT;
        if (dispatched_.size() != dispatchedBefore + (dispatched ? 1 : 0))
            std::abort();
        if (dispatched && dispatched_[dispatchedBefore] != Bytes(inner.begin(), inner.end()))
            std::abort();
    }

    // Whatever left the centre went out whole, in order, in data frames of the channel and facet; the rest
    // still waits in the centre.
    void checkWhatLeft()
    {
        std::vector<Bytes> left;
        for (auto const& frame : pod_->sent) {
            if (frame.type != frame_type::TUNNEL_DATA || frame.payload.size() < 2 ||
                std::uint8_t(frame.payload[0]) != header_ ||
                std::uint8_t(frame.payload[1]) != frame_type::CONTROL)
                std::abort();
            left.emplace_back(frame.payload.begin() + 2, frame.payload.end());
        }
        cvu::test::CountingNotifier notifier;
        cvsw::vorlat::BasicStdVectorBuffer<> waiting;
        std::uint8_t type = 0;
        while (centre_->takeOutboundFrame(notifier, type, waiting)) {
            left.push_back(cvu::test::bytes_of(waiting));
            waiting.clear();
        }
        if (left != queued_)
            std::abort();
    }

private:
    static Bytes message_of(cvsw::vorlat::control::Mode mode, cvsw::vorlat::control::Group group,
                            std::uint16_t id, std::uint8_t const* body, std::size_t size)
    {
        Bytes message{cvsw::vorlat::control::header_byte(mode, group), std::uint8_t(id >> 8),
                      std::uint8_t(id)};
        message.insert(message.end(), body, body + size);
        return message;
    }

    void react(Bytes const& message)
    {
        if (reaction_ & ECHO) {
            queued_.push_back(message);
            centre_->queueMessage(message);
        }
        if ((reaction_ & PUMP_AGAIN) && tunnel_)
            tunnel_->process();
        if (reaction_ & DROP_TUNNEL)
            tunnel_.reset();
        if ((reaction_ & UNSUBSCRIBE) && tunnel_ && subscribed_) {
            tunnel_->removeControlCentre(centre_);
            subscribed_ = false;
        }
    }

    void pump()
    {
        if (tunnel_)
            tunnel_->process();
    }

    std::uint8_t const channel_;
    std::uint8_t const header_;
    std::shared_ptr<ScriptedPod> pod_ = std::make_shared<ScriptedPod>();
    std::shared_ptr<fwup::VorlatConnection> tunnel_;
    std::shared_ptr<FrameRecorder> taken_ = std::make_shared<FrameRecorder>();
    std::shared_ptr<cvsw::vorlat::ControlCentre> centre_ = std::make_shared<cvsw::vorlat::ControlCentre>();
    bool subscribed_ = true;
    std::uint8_t reaction_ = 0;
    std::vector<Bytes> dispatched_;
    std::vector<Bytes> queued_;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    cvu::fuzz::silence_logging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    constexpr std::size_t LOCATION_BYTES = 5;
    if (size < LOCATION_BYTES)
        return 0;
    Run run(std::uint16_t(data[0] << 8 | data[1]), (data[2] & 1) != 0, std::uint16_t(data[3] << 8 | data[4]));
    std::size_t position = LOCATION_BYTES;
    while (position + 2 <= size) {
        std::uint8_t const what = data[position];
        std::size_t const length = std::min<std::size_t>(data[position + 1], size - position - 2);
        std::uint8_t const* const record = data + position + 2;
        position += 2 + length;
        if (what & QUEUE_MESSAGE)
            run.queue(Bytes(record, record + length));
        else if (length > 0)
            run.podSends(what & 0x0F, record[0], cvu::fuzz::bytes_of(record + 1, length - 1));
    }
    run.checkWhatLeft();
    return 0;
}
