#pragma once

#include <chrono>

namespace cvu::fuzz {

// Makes the calling thread's monotonic clock virtual for the rest of the process: it stands still while
// the thread works and jumps ahead by the time a wait of its event loop would have taken, so that time-outs
// and timers run out at once and one input always takes the same course. Call once, from the thread
// that will run the Qt event loop, before the Qt application is made. Other threads keep the real clock.
void use_virtual_clock();

// How far the virtual clock has moved since use_virtual_clock.
std::chrono::nanoseconds virtual_time_passed();

} // namespace cvu::fuzz
