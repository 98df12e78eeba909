#pragma once

#include "fwup/install/rxa_and_tamber_updater.h"

namespace cvu::test {

// Short waits for every step of an installation, so that a whole one takes seconds against the emulated
// detector.
inline fwup::RxaAndTamberUpdateTiming quick_installation_timing()
{
    fwup::RxaAndTamberUpdateTiming timing;
    timing.pumpIntervalMs = 20;
    timing.finalStepMs = 20;
    timing.chunkFirstTimeoutMs = 1000;
    timing.relocationIntervalMs = 50;
    timing.tamberRelocationFirstTimeoutMs = 200;
    timing.validityPollIntervalMs = 50;
    timing.indication = {3, 300, 300, 50};
    timing.filePut = {100, {}};
    timing.settings = {{3, 300, 300, 20, 10}, {}};
    timing.tamber = {20, 45, 50, {4, 2, {}}};
    return timing;
}

} // namespace cvu::test
