#pragma once

#include "cvsw/vorlat/control_centre.h"
#include "fwup/connection/frame_handler.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

namespace fwup {

// An open, framed link to one detector. It has no timer or thread of its own: its users subscribe their
// control centres and pump `process` from their own timers and waiting loops. Every operation may be
// called again from inside a callback it runs, and a callback may release the last owner of the connection.
class VorlatConnection : public std::enable_shared_from_this<VorlatConnection> {
public:
    // Read-decode and encode-write cycles of one `process` call.
    static constexpr int PUMP_CYCLES_PER_PROCESS = 5;

    virtual ~VorlatConnection() = default;
    VorlatConnection(VorlatConnection const&) = delete;
    VorlatConnection& operator=(VorlatConnection const&) = delete;

    // Null when no registered factory serves the location, or a tunnel's inner location cannot be opened.
    // While a connection to a location is open, opening that location again gives the same connection,
    // so that its users all see every reply; a tunnel rides on the open connection of its inner location.
    static std::shared_ptr<VorlatConnection> establishConnection(QString const& location);
    // A tunnel on the given parent; null without a parent or when the location is not a tunnel location.
    static std::shared_ptr<VorlatConnection>
    establishTunnelOnConnection(std::shared_ptr<VorlatConnection> parent, QString const& location);

    // Moves bytes for at most PUMP_CYCLES_PER_PROCESS cycles, fewer once a cycle has found nothing to read
    // and one nothing to send. Received frames go to the subscribed centres and the frame listeners, and
    // with a handler also to it.
    void process();
    void process(FrameHandler& handler);
    // Queues a frame; it leaves after the control messages waiting in the subscribed centres.
    virtual void sendFrame(std::uint8_t frameType, QByteArray const& payload) = 0;
    // False once the device behind the connection has gone.
    virtual bool isOpen() const = 0;

    // Subscriptions are weak: a destroyed centre drops out the next time the list is walked. A centre
    // added twice is served twice.
    void addControlCentre(std::weak_ptr<cvsw::vorlat::ControlCentre> centre);
    // Removes the first entry of the centre; for an empty pointer, the first expired entry.
    void removeControlCentre(std::weak_ptr<cvsw::vorlat::ControlCentre> centre);
    // Hands every frame this connection receives to the listener, whoever pumps, while it lives.
    void addFrameListener(std::weak_ptr<FrameHandler> listener);

protected:
    VorlatConnection() = default;

    virtual void pump() = 0;
    // The live subscribed centres in subscription order; expired entries are dropped on the way.
    std::vector<std::shared_ptr<cvsw::vorlat::ControlCentre>> liveControlCentres();
    // Hands a received frame to the centres (unless told not to), the listeners and the frame handler of
    // the running `process`. A failing handler is logged and skipped.
    void deliverFrame(std::uint8_t frameType, QByteArray const& payload, bool toControlCentres);

private:
    void run(FrameHandler* handler);
    bool isSubscribed(cvsw::vorlat::ControlCentre const* centre) const;

    QList<std::weak_ptr<cvsw::vorlat::ControlCentre>> controlCentres_;
    QList<std::weak_ptr<FrameHandler>> frameListeners_;
    FrameHandler* frameHandler_ = nullptr;
};

} // namespace fwup
