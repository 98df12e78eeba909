/*
 * Fills the feature flags from two cpuid leaves and keeps them in a function-local static, so
 * later calls cost no query.
 */
#include "cvsw/v2/x86_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace cvsw::v2 {

namespace {

X86Features read_x86_features()
{
    X86Features features;
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // The query returns 0 when the processor lacks the leaf, and the flags then stay false.
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        features.ssse3 = (ecx & bit_SSSE3) != 0;
        features.sse41 = (ecx & bit_SSE4_1) != 0;
        features.pclmul = (ecx & bit_PCLMUL) != 0;
    }
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx))
        features.sha = (ebx & bit_SHA) != 0;
#endif
    return features;
}

} // namespace

X86Features const& x86_features()
{
    static X86Features const features = read_x86_features();
    return features;
}

} // namespace cvsw::v2
