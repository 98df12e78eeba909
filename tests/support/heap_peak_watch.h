#pragma once

#include <cstdint>

namespace cvu::test {

// How far the live heap grows above where it stood when the watch began, through the address
// sanitizer's allocation hooks. Only a sanitized build can watch; elsewhere available() is false.
class HeapPeakWatch {
public:
    static bool available();

    HeapPeakWatch();
    HeapPeakWatch(HeapPeakWatch const&) = delete;
    HeapPeakWatch& operator=(HeapPeakWatch const&) = delete;

    // The highest count of live bytes since the watch began, less the count it began at.
    std::int64_t peakGrowth() const;

private:
    std::int64_t start_;
};

} // namespace cvu::test
