#pragma once

#include <QDebug>

#include <cstddef>
#include <span>

namespace fwup {

// The name of a worker's state in its table of names, one per value from 0; `unnamed` for a value
// without one.
inline char const* state_name(std::span<char const* const> names, int state,
                              char const* unnamed = "?INVALID_STATE?")
{
    return state >= 0 && static_cast<std::size_t>(state) < names.size()
               ? names[static_cast<std::size_t>(state)]
               : unnamed;
}

// The debug line of a state change: "Transition", the old state, "->", the new state.
inline void log_transition(char const* from, char const* to)
{
    qDebug().noquote() << "Transition" << from << "->" << to;
}

} // namespace fwup
