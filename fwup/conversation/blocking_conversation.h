#pragma once

#include <functional>
#include <memory>

namespace cvsw::vorlat {
class ControlCentre;
}

namespace fwup {

class VorlatConnection;

// The wait of the blocking conversations: subscribes the centre to the connection, and while running()
// holds calls poll(), pumps the connection and waits for events for a slice (the one nested wait);
// unsubscribes at the end. Whatever bounds the conversation bounds the wait: its state machine must end
// in bounded time.
void pump_connection_while(VorlatConnection& connection,
                           std::shared_ptr<cvsw::vorlat::ControlCentre> const& centre,
                           std::function<bool()> const& running, std::function<void()> const& poll);

} // namespace fwup
