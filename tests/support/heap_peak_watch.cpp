/*
 * Counts the live heap bytes through the address sanitizer's allocation hooks and keeps their
 * peak. Both counters belong to the whole process, and a new watch sets the peak back to the
 * current count, so watches must not overlap.
 */
#include "tests/support/heap_peak_watch.h"

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define CVU_HEAP_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CVU_HEAP_HOOKS 1
#endif
#endif

#ifdef CVU_HEAP_HOOKS
// The sanitizer runtime's interface (sanitizer/allocator_interface.h, which GCC does not ship).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(void const volatile*, std::size_t),
                                              void (*freeHook)(void const volatile*));
std::size_t __sanitizer_get_allocated_size(void const volatile* pointer);
}
#endif

namespace cvu::test {

namespace {

// Signed, because freeing blocks allocated before the hooks went in can take the count below zero.
std::atomic<std::int64_t> liveBytes{0};
std::atomic<std::int64_t> peakBytes{0};

#ifdef CVU_HEAP_HOOKS
void on_malloc(void const volatile*, std::size_t size)
{
    auto const live = liveBytes.fetch_add(static_cast<std::int64_t>(size)) + static_cast<std::int64_t>(size);
    auto peak = peakBytes.load();
    // A failed exchange reloads peak, so the loop ends once this value or a higher one from
    // another thread is stored.
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {
    }
}

void on_free(void const volatile* pointer)
{
    if (pointer)
        liveBytes.fetch_sub(static_cast<std::int64_t>(__sanitizer_get_allocated_size(pointer)));
}

bool install_hooks()
{
    // The static makes this happen once per process, however many watches are made.
    static bool const installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
    return installed;
}
#endif

} // namespace

bool HeapPeakWatch::available()
{
#ifdef CVU_HEAP_HOOKS
    return install_hooks();
#else
    return false;
#endif
}

HeapPeakWatch::HeapPeakWatch()
{
    available();
    start_ = liveBytes.load();
    peakBytes.store(start_);
}

std::int64_t HeapPeakWatch::peakGrowth() const
{
    return peakBytes.load() - start_;
}

} // namespace cvu::test
