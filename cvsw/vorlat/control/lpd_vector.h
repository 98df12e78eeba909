#pragma once

#include "cvsw/v2/endian_extractor.h"
#include "cvsw/v2/endian_inserter.h"

#include <cstdint>
#include <type_traits>
#include <vector>

namespace cvsw::vorlat::control {

// A byte vector that travels as a big-endian length as wide as T, then the bytes. Callers never put
// more than T can count into one. The width is checked inside, so that a header moc reads can declare
// the template ahead without a constraint.
template <typename T> struct LpdVector {
    static_assert(std::is_same_v<T, unsigned char> || std::is_same_v<T, unsigned short>);

    std::vector<std::uint8_t> bytes;

    // The length is the size kept to the width of T, and that many bytes follow.
    void put(EndianInserter& out) const {
        auto const length = static_cast<T>(bytes.size());
        out.put(length);
        out.putBytes(bytes.data(), length);
    }

    // A length that cannot be read counts as 0; a length beyond the bytes left fails the read and
    // leaves the vector that long and zero-filled.
    void get(BigEndianByteExtractor& in) {
        T length = 0;
        in.get(length);
        bytes.assign(length, 0);
        if (!in.failed())
            in.getBytes(bytes.data(), length);
    }

    friend bool operator==(LpdVector const&, LpdVector const&) = default;
};

} // namespace cvsw::vorlat::control
