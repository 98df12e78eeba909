/*
 * Drives a conversation by alternating the caller's poll with a pump of the connection until its
 * running condition turns false.
 */
#include "fwup/conversation/blocking_conversation.h"

#include "fwup/connection/vorlat_connection.h"
#include "fwup/core/nested_wait.h"

namespace fwup {

void pump_connection_while(VorlatConnection& connection,
                           std::shared_ptr<cvsw::vorlat::ControlCentre> const& centre,
                           std::function<bool()> const& running, std::function<void()> const& poll) {
    connection.addControlCentre(centre);
    // Polling comes first so that a message it queues can leave in the same turn's pump.
    wait_in_slices([&running] { return !running(); }, NO_WAIT_LIMIT, [&poll, &connection] {
        poll();
        connection.process();
    });
    connection.removeControlCentre(centre);
}

} // namespace fwup
