/*
 * Appends bytes to the caller's vector, which must outlive the inserter, after claiming room for
 * them.
 */
#include "cvsw/v2/endian_inserter.h"

namespace cvsw {

EndianInserter::EndianInserter(std::vector<std::uint8_t>& output, std::size_t capacity)
    : output_(output)
    , capacity_(capacity)
    , room_(capacity) {}

void EndianInserter::putBytes(std::uint8_t const* bytes, std::size_t count) {
    if (claim(count))
        output_.insert(output_.end(), bytes, bytes + count);
}

bool EndianInserter::claim(std::size_t count) {
    // Testing the flag first makes even a small put fail after an overflow.
    if (overflow_ || room_ < count) {
        overflow_ = true;
        return false;
    }
    room_ -= count;
    return true;
}

} // namespace cvsw
