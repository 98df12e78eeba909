/*
 * Carries typed frames between callers and devices. A location is opened once and shared through a
 * cache: a plain one gets a connection that drives an endpoint and a codec, a tunnel one gets a
 * connection that wraps its frames in those of a parent, which may itself be a tunnel. No thread
 * works in the background here, so process() has to be called for frames to move. Received frames
 * reach control centres, listeners and the handler of the current process() call, in that order,
 * through deliverFrame().
 */
#include "fwup/connection/vorlat_connection.h"

#include "cvsw/vorlat/basic_std_vector_buffer.h"
#include "cvsw/vorlat/frame_portal.h"
#include "cvsw/vorlat/notifier.h"
#include "fwup/connection/connection_mechanism.h"
#include "fwup/connection/detector_location.h"
#include "fwup/connection/open_link_cache.h"

#include <QDebug>

#include <algorithm>
#include <deque>
#include <exception>
#include <utility>

namespace fwup {

namespace {

using cvsw::vorlat::BasicStdVectorBuffer;
using cvsw::vorlat::Buffer;
using cvsw::vorlat::ControlCentre;
using cvsw::vorlat::Notifier;
namespace frame_type = cvsw::vorlat::frame_type;

// Drops expired entries from the list while collecting the others, so a subscriber that is
// destroyed needs no explicit removal. The returned shared pointers keep the objects alive while
// the caller walks them.
template <typename T>
std::vector<std::shared_ptr<T>> live_entries(QList<std::weak_ptr<T>>& entries)
{
    std::vector<std::shared_ptr<T>> live;
    for (auto entry = entries.begin(); entry != entries.end();) {
        if (auto locked = entry->lock()) {
            live.push_back(std::move(locked));
            ++entry;
        } else {
            entry = entries.erase(entry);
        }
    }
    return live;
}

// Handlers run code of other subsystems; none of their failures may end the pump.
template <typename Call>
void call_guarded(char const* receiver, Call&& call)
{
    try {
        call();
    } catch (std::exception const& error) {
        qWarning() << "Frame delivery to" << receiver << "failed:" << error.what();
    }
}

// Makes a deep copy, so the result stays valid when the source buffer is cleared or reused.
QByteArray to_byte_array(std::uint8_t const* bytes, std::size_t size)
{
    return QByteArray(reinterpret_cast<char const*>(bytes), qsizetype(size));
}

struct Frame {
    std::uint8_t type;
    QByteArray payload;
};

// Drives the codec and the endpoint of one device.
class CorvaneDeviceVorlatConnection final : public VorlatConnection,
                                            private cvsw::vorlat::FramePortal,
                                            private Notifier {
public:
    explicit CorvaneDeviceVorlatConnection(std::shared_ptr<ConnectionMechanism> mechanism)
        : mechanism_(std::move(mechanism))
    {
    }

    // Only queues the frame; a later pump encodes and writes it, after the messages that control
    // centres have ready.
    void sendFrame(std::uint8_t frameType, QByteArray const& payload) override
    {
        pendingFrames_.push_back({frameType, payload});
    }

    bool isOpen() const override { return mechanism_->isOpen(); }

private:
    // Each cycle does one read and one outbound step. The loop ends early once a cycle has read
    // nothing and a cycle has found nothing to send; the flags are not reset, so these may be two
    // different cycles. The cycle limit returns control to the caller even when the device keeps
    // sending.
    void pump() override
    {
        bool readIdle = false;
        bool sendIdle = false;
        for (int cycle = 0; cycle < PUMP_CYCLES_PER_PROCESS && !(readIdle && sendIdle); ++cycle) {
            // Received bytes and frames stay local to this cycle until decoded, so a handler that pumps
            // again (a nested wait) starts on empty buffers and receives the frames that follow in order.
            BasicStdVectorBuffer<> receivedBytes;
            mechanism_->endpoint->read(*this, receivedBytes);
            if (receivedBytes.size() > 0) {
                mechanism_->codec->decode(*this, receivedBytes, receivedFrame_, *this);
                deliverReceivedFrames();
            } else {
                readIdle = true;
            }

            // Bytes already encoded go out before another frame is encoded. A frame thus takes at
            // least two cycles, one to encode and one to write, and what the last cycle leaves
            // behind waits in the member buffer for the next pump.
            if (encodedOutbound_.size() > 0) {
                mechanism_->endpoint->write(*this, encodedOutbound_);
                continue;
            }
            std::uint8_t frameType = 0;
            Buffer* payload = nullptr;
            if (!takeOutboundFrame(*this, frameType, payload)) {
                sendIdle = true;
                continue;
            }
            mechanism_->codec->encode(*this, frameType, *payload, encodedOutbound_);
            payload->clear();
        }
    }

    void deliverReceivedFrames()
    {
        while (!receivedFrames_.empty()) {
            // The frame leaves the queue before it is delivered, so a handler that pumps again
            // goes on with the next frame instead of getting this one twice.
            Frame const frame = std::move(receivedFrames_.front());
            receivedFrames_.pop_front();
            deliverFrame(frame.type, frame.payload, true);
        }
    }

    // The codec calls this while decoding. The frame is only copied and queued, so handlers run
    // after decode() has returned and not in the middle of it.
    void receiveFrame(Notifier&, std::uint8_t frameType, std::uint8_t const* payload,
                      std::size_t size) override
    {
        receivedFrames_.push_back({frameType, to_byte_array(payload, size)});
    }

    // One control message from the first centre that has one, else the oldest frame of sendFrame; the
    // payload is always the connection's own buffer.
    bool takeOutboundFrame(Notifier&, std::uint8_t& frameType, Buffer*& payload) override
    {
        outboundPayload_.clear();
        payload = &outboundPayload_;
        // Subscription order is priority: as long as an earlier centre has messages, later centres
        // and the frames queued by sendFrame() wait.
        for (auto const& centre : liveControlCentres())
            if (centre->takeOutboundFrame(*this, frameType, outboundPayload_))
                return true;
        if (pendingFrames_.empty())
            return false;
        Frame const frame = std::move(pendingFrames_.front());
        pendingFrames_.pop_front();
        frameType = frame.type;
        cvsw::vorlat::append_bytes(*this, outboundPayload_,
                                   reinterpret_cast<std::uint8_t const*>(frame.payload.data()),
                                   std::size_t(frame.payload.size()));
        return true;
    }

    // The link's statistics are not kept.
    void notify(std::uint8_t, std::uint8_t) override {}
    void count(std::uint8_t, std::uint8_t, std::uint32_t) override {}

    // Keeps the codec's partly received frame from one read to the next, which is why it is a
    // member while the received bytes are local to a cycle.
    BasicStdVectorBuffer<> receivedFrame_;
    BasicStdVectorBuffer<> encodedOutbound_;
    BasicStdVectorBuffer<> outboundPayload_;
    std::shared_ptr<ConnectionMechanism> mechanism_;
    std::deque<Frame> pendingFrames_;
    std::deque<Frame> receivedFrames_;
};

// Carries a second conversation inside tunnel data frames of a parent connection. It listens to every
// frame the parent receives, so its replies arrive whoever pumps the parent.
class TunnelDeviceVorlatConnection final : public VorlatConnection, public FrameHandler, private Notifier {
public:
    static constexpr std::uint8_t HIGHEST_CHANNEL = 15;
    static constexpr std::uint8_t CHANNEL_MASK = 0x0F;
    static constexpr std::uint8_t OUT_FACET_BIT = 0x10;
    static constexpr std::uint8_t OPEN_REQUEST = 0x42;
    static constexpr std::uint8_t OPEN_MARKER = 0xA2;
    static constexpr std::uint8_t FORWARD_REQUEST = 0x44;
    static constexpr qsizetype DATA_HEADER_SIZE = 2;

    // Sends the open request and then the forward request through the parent without waiting for
    // an answer. Tunnel port 1 with forwarding port 0 gives the payloads 42 01 A2 and 44 01 00 in
    // hex. Both are handed over before a caller holds the tunnel, and so before its first data
    // frame.
    TunnelDeviceVorlatConnection(std::shared_ptr<VorlatConnection> parent, TunnelInfo const& info)
        : facet_(info.facet)
        , channel_(capped_low_byte(info.tunnelPort))
        , parent_(std::move(parent))
    {
        parent_->sendFrame(frame_type::TUNNEL_SETUP, bytes({OPEN_REQUEST, channel_, OPEN_MARKER}));
        parent_->sendFrame(frame_type::TUNNEL_SETUP,
                           bytes({FORWARD_REQUEST, channel_, capped_low_byte(info.forwardingPort)}));
    }

    void sendFrame(std::uint8_t frameType, QByteArray const& payload) override
    {
        // The low four bits carry the channel and the next bit the direction: channel 1 with facet
        // OUT gives 0x11. The inner frame type follows, then the payload.
        std::uint8_t const header = channel_ | (facet_ == TunnelFacet::OUT ? OUT_FACET_BIT : 0);
        parent_->sendFrame(frame_type::TUNNEL_DATA, bytes({header, frameType}) + payload);
    }

    bool isOpen() const override { return parent_->isOpen(); }

    // Only frames the device sends on this channel count; the direction bit marks them as inbound.
    void handleFrame(std::uint8_t frameType, QByteArray const& payload) override
    {
        // The size check guards the two header bytes read below. A payload of exactly two bytes is
        // valid and carries an empty inner frame.
        if (frameType != frame_type::TUNNEL_DATA || payload.size() < DATA_HEADER_SIZE)
            return;
        auto const header = std::uint8_t(payload[0]);
        if ((header & CHANNEL_MASK) != channel_ || (header & OUT_FACET_BIT) != 0)
            return;
        auto const innerType = std::uint8_t(payload[1]);
        // The tunnel's control centres get only inner CONTROL frames, while its listeners and
        // handler get each type.
        deliverFrame(innerType, payload.mid(DATA_HEADER_SIZE), innerType == frame_type::CONTROL);
    }

private:
    // Takes the low byte first and then caps it at 15, so the result fits the four channel bits of
    // the header: 20 becomes 15, and 0x0103 becomes 3.
    static std::uint8_t capped_low_byte(std::uint16_t port)
    {
        return std::min<std::uint8_t>(std::uint8_t(port & 0xFF), HIGHEST_CHANNEL);
    }

    static QByteArray bytes(std::initializer_list<std::uint8_t> values)
    {
        QByteArray result;
        for (auto const value : values)
            result.append(char(value));
        return result;
    }

    // Replies arrive through handleFrame; every message the centres queued leaves with the parent's next
    // pump.
    void pump() override
    {
        // Pumping the parent first delivers waiting replies, so what the centres queue in response
        // is collected below. This call has no handler, so a handler the parent is serving at the
        // moment is set aside until it returns.
        parent_->process();
        BasicStdVectorBuffer<> message;
        std::uint8_t frameType = 0;
        for (auto const& centre : liveControlCentres()) {
            while (centre->takeOutboundFrame(*this, frameType, message)) {
                sendFrame(frameType, to_byte_array(message.data(), message.size()));
                message.clear();
            }
        }
    }

    void notify(std::uint8_t, std::uint8_t) override {}
    void count(std::uint8_t, std::uint8_t, std::uint32_t) override {}

    TunnelFacet facet_;
    std::uint8_t channel_;
    // Keeps the parent alive as long as the tunnel. The parent refers back only through a weak
    // listener entry, so the two do not hold each other forever.
    std::shared_ptr<VorlatConnection> parent_;
};

// Registration has to follow construction: the parent needs a weak pointer to the tunnel, and none
// can be had before make_shared returns.
std::shared_ptr<VorlatConnection> make_tunnel(std::shared_ptr<VorlatConnection> const& parent,
                                              TunnelInfo const& info)
{
    auto tunnel = std::make_shared<TunnelDeviceVorlatConnection>(parent, info);
    parent->addFrameListener(tunnel);
    return tunnel;
}

// The tunnel form is tried first. Its inner location goes through establishConnection() again, so
// tunnels can nest and a parent that is already open is reused. For other locations the first
// factory to return a mechanism wins; null means that none did.
std::shared_ptr<VorlatConnection> open_connection(QString const& location)
{
    TunnelInfo tunnel;
    if (try_split_detector_location_string(location, tunnel)) {
        auto const parent = VorlatConnection::establishConnection(tunnel.innerLocation);
        return parent ? make_tunnel(parent, tunnel) : nullptr;
    }
    auto const factories = vorlat_connection_mechanism_factory_registry();
    for (auto const& factory : factories)
        if (auto mechanism = factory->tryCreate(location))
            return std::make_shared<CorvaneDeviceVorlatConnection>(std::move(mechanism));
    return nullptr;
}

} // namespace

std::shared_ptr<VorlatConnection> VorlatConnection::establishConnection(QString const& location)
{
    // One cache for the whole process, keyed by the exact location text. Opening a tunnel enters
    // it a second time for the parent while obtain() is still running; this works because obtain()
    // keeps no iterator across the call to its opener.
    static OpenLinkCache<VorlatConnection> connections;
    return connections.obtain(location, [&location] { return open_connection(location); });
}

// Bypasses the cache, so each call makes a new tunnel and sends the setup frames again. The given
// parent is used as it is, and the inner location in the string is not compared with it.
std::shared_ptr<VorlatConnection>
VorlatConnection::establishTunnelOnConnection(std::shared_ptr<VorlatConnection> parent,
                                              QString const& location)
{
    TunnelInfo tunnel;
    if (!parent || !try_split_detector_location_string(location, tunnel))
        return nullptr;
    return make_tunnel(parent, tunnel);
}

void VorlatConnection::process()
{
    run(nullptr);
}

void VorlatConnection::process(FrameHandler& handler)
{
    run(&handler);
}

void VorlatConnection::run(FrameHandler* handler)
{
    // A callback may release the last owner; the connection lives until the pump is done.
    auto const self = shared_from_this();
    // The previous handler is put back after the pump, so a callback that calls process() itself
    // does not take the outer call's handler away.
    FrameHandler* const outer = std::exchange(frameHandler_, handler);
    pump();
    frameHandler_ = outer;
}

void VorlatConnection::addControlCentre(std::weak_ptr<ControlCentre> centre)
{
    controlCentres_.append(std::move(centre));
}

// Removes at most one entry. A centre that is already destroyed can no longer be told apart from
// others, so an expired argument removes the first expired entry instead.
void VorlatConnection::removeControlCentre(std::weak_ptr<ControlCentre> centre)
{
    auto const wanted = centre.lock();
    auto const match =
        std::find_if(controlCentres_.begin(), controlCentres_.end(), [&wanted](auto const& entry) {
            auto const live = entry.lock();
            return wanted ? live == wanted : !live;
        });
    if (match != controlCentres_.end())
        controlCentres_.erase(match);
}

void VorlatConnection::addFrameListener(std::weak_ptr<FrameHandler> listener)
{
    frameListeners_.append(std::move(listener));
}

std::vector<std::shared_ptr<ControlCentre>> VorlatConnection::liveControlCentres()
{
    return live_entries(controlCentres_);
}

bool VorlatConnection::isSubscribed(ControlCentre const* centre) const
{
    // Comparing addresses is enough because the caller still owns the centre, so its address
    // cannot have passed to another object.
    return std::any_of(controlCentres_.begin(), controlCentres_.end(),
                       [centre](auto const& entry) { return entry.lock().get() == centre; });
}

// Control centres are handed the payload alone, without the frame type; listeners and the handler
// get both. Each call is guarded separately, so a standard exception from one receiver does not
// keep the frame from the others.
void VorlatConnection::deliverFrame(std::uint8_t frameType, QByteArray const& payload, bool toControlCentres)
{
    // Handlers may subscribe and unsubscribe: walk a snapshot, and skip a centre unsubscribed meanwhile.
    if (toControlCentres) {
        for (auto const& centre : liveControlCentres()) {
            if (!isSubscribed(centre.get()))
                continue;
            call_guarded("a control centre", [&] {
                centre->dispatch(reinterpret_cast<std::uint8_t const*>(payload.constData()),
                                 std::size_t(payload.size()));
            });
        }
    }
    for (auto const& listener : live_entries(frameListeners_))
        call_guarded("a frame listener", [&] { listener->handleFrame(frameType, payload); });
    if (frameHandler_ != nullptr)
        call_guarded("the frame handler", [&] { frameHandler_->handleFrame(frameType, payload); });
}

} // namespace fwup
