#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

namespace cvsw {

// The integer widths the control messages and the container headers carry.
template <typename T>
concept WireInteger =
    std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::uint16_t> || std::is_same_v<T, std::uint32_t>;

// Appends big-endian values to a byte vector. It never throws and never writes past its room: a put
// that does not fit writes nothing and sets the overflow flag, which then stays set.
class EndianInserter {
public:
    static constexpr std::size_t UNLIMITED = std::numeric_limits<std::int64_t>::max();

    explicit EndianInserter(std::vector<std::uint8_t>& output, std::size_t capacity = UNLIMITED);

    template <WireInteger T> void put(T value);
    void putBytes(std::uint8_t const* bytes, std::size_t count);

    bool overflow() const { return overflow_; }
    std::size_t capacity() const { return capacity_; }
    std::size_t room() const { return room_; }

private:
    bool claim(std::size_t count);

    std::vector<std::uint8_t>& output_;
    std::size_t capacity_;
    std::size_t room_;
    bool overflow_ = false;
};

template <WireInteger T> void EndianInserter::put(T value) {
    if (!claim(sizeof(T)))
        return;
    for (std::size_t shift = sizeof(T) * 8; shift > 0;) {
        shift -= 8;
        output_.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

} // namespace cvsw
