#pragma once

#include "cvsw/v2/byte_order.h"
#include "cvsw/v2/endian_inserter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace cvsw {

// Byte-order policy: most significant byte first.
struct BigEndianExtract {
    template <WireInteger T, typename Iterator> static T assemble(Iterator bytes) {
        std::uint8_t raw[sizeof(T)];
        std::copy_n(bytes, sizeof(T), raw);
        return v2::load_big_endian<T>(raw);
    }
};

// Error policy: a failed read only sets the extractor's failed flag.
struct NoopOnError {
    static void onError() noexcept {}
};

// Reads values from a byte range. A read for which too few bytes are left, or that follows an earlier
// failure, consumes nothing, leaves its target unchanged and sets the failed flag.
template <typename Iterator, typename ByteOrder, typename ErrorPolicy> class EndianExtractor {
public:
    EndianExtractor(Iterator begin, std::size_t size)
        : cursor_(begin)
        , size_(size)
        , left_(size) {}

    template <WireInteger T> bool get(T& value) {
        if (!claim(sizeof(T)))
            return false;
        value = ByteOrder::template assemble<T>(cursor_);
        cursor_ += sizeof(T);
        return true;
    }

    bool getBytes(std::uint8_t* destination, std::size_t count) {
        if (!claim(count))
            return false;
        std::copy_n(cursor_, count, destination);
        cursor_ += count;
        return true;
    }

    std::size_t size() const { return size_; }
    std::size_t left() const { return left_; }
    bool failed() const { return failed_; }

private:
    bool claim(std::size_t count) {
        if (failed_ || left_ < count) {
            failed_ = true;
            ErrorPolicy::onError();
            return false;
        }
        left_ -= count;
        return true;
    }

    Iterator cursor_;
    std::size_t size_;
    std::size_t left_;
    bool failed_ = false;
};

using BigEndianByteExtractor = EndianExtractor<unsigned char const*, BigEndianExtract, NoopOnError>;

} // namespace cvsw
