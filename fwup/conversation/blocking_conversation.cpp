#include "fwup/conversation/blocking_conversation.h"

#include "fwup/connection/vorlat_connection.h"
#include "fwup/core/nested_wait.h"

#include <QDebug>

namespace fwup {

void pump_connection_while(VorlatConnection& connection,
                           std::shared_ptr<cvsw::vorlat::ControlCentre> const& centre,
                           std::function<bool()> const& running, std::function<void()> const& poll) {
    connection.addControlCentre(centre);
    wait_in_slices([&running] { return !running(); }, NO_WAIT_LIMIT, [&poll, &connection] {
        poll();
        connection.process();
    });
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
