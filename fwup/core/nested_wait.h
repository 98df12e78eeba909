#pragma once

#include <functional>

namespace fwup {

// How long one blocking wait for events lasts at most, so that a step that polls a device without
// events of its own still runs regularly.
inline constexpr int NESTED_WAIT_SLICE_MS = 5;
// For a wait that the caller's own state machine ends in bounded time.
inline constexpr int NO_WAIT_LIMIT = -1;

// Runs `step` (when given), then stops when `done` holds or `limitMs` have passed, else waits for the
// GUI thread's events for at most one slice, processes them and goes round again. Returns whether `done`
// held. Events processed here may enter the caller again, and the wait never spins a core.
bool wait_in_slices(std::function<bool()> const& done, int limitMs, std::function<void()> const& step = {});

} // namespace fwup
