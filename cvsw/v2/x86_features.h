#pragma once

// The x86 instruction-set extensions that faster code paths are chosen by, read once with cpuid. All are
// false on other processors and in builds for them.
namespace cvsw::v2 {

struct X86Features {
    bool ssse3 = false;
    bool sse41 = false;
    bool pclmul = false;
    bool sha = false;
};

X86Features const& x86_features();

} // namespace cvsw::v2
