#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>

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

// The name of a state of a blocking conversation; "?INVALID_STATE?" for a value without one.
char const* state_name(std::span<char const* const> names, int state);
// The debug line of a state change: "Transition", the old state, "->", the new state.
void log_transition(char const* from, char const* to);

} // namespace fwup
