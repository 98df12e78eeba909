#include "fwup/conversation/blocking_conversation.h"

#include "fwup/connection/vorlat_connection.h"

#include <QDebug>
#include <QEventLoop>
#include <QTimer>

namespace fwup {

namespace {

// Sleeps in the event dispatcher until the slice is over, handling whatever events arrive meanwhile.
void wait_for_events(int sliceMs) {
    QEventLoop loop;
    QTimer slice;
    slice.setSingleShot(true);
    QObject::connect(&slice, &QTimer::timeout, &loop, &QEventLoop::quit);
    slice.start(sliceMs);
    loop.exec();
}

} // namespace

void pump_connection_while(VorlatConnection& connection,
                           std::shared_ptr<cvsw::vorlat::ControlCentre> const& centre,
                           std::function<bool()> const& running, std::function<void()> const& poll) {
    connection.addControlCentre(centre);
    while (running()) {
        wait_for_events(CONNECTION_PUMP_SLICE_MS);
        poll();
        connection.process();
    }
    connection.removeControlCentre(centre);
}

char const* state_name(std::span<char const* const> names, int state) {
    return state >= 0 && static_cast<std::size_t>(state) < names.size()
               ? names[static_cast<std::size_t>(state)]
               : "?INVALID_STATE?";
}

void log_transition(char const* from, char const* to) {
    qDebug().noquote() << "Transition" << from << "->" << to;
}

} // namespace fwup
