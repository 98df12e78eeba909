/*
 * Serves byte arrays held in memory as a block data source and a container storage; a read copies
 * from the current position, moves it on and returns 0 at the end.
 */
#include "tests/support/containers/memory_sources.h"

#include <algorithm>
#include <cstring>

namespace cvu::test {

ByteArrayDataSource::ByteArrayDataSource(QByteArray bytes, std::uint32_t maxChunk)
    : bytes_(std::move(bytes))
    , maxChunk_(maxChunk)
{}

std::uint32_t ByteArrayDataSource::readChunk(std::uint8_t* buffer, std::uint32_t count)
{
    // The position is clamped to the size first, so the unsigned subtraction cannot wrap.
    auto const left =
        static_cast<std::size_t>(bytes_.size()) - std::min<std::size_t>(position_, bytes_.size());
    // With a count of 8, a maxChunk_ of 3 and 10 bytes left, this takes 3.
    auto const taken = std::min<std::size_t>({count, maxChunk_, left});
    std::memcpy(buffer, bytes_.constData() + position_, taken);
    position_ += taken;
    return static_cast<std::uint32_t>(taken);
}

ByteArrayFileSource::ByteArrayFileSource(QByteArray bytes)
    : bytes_(std::move(bytes))
{}

int ByteArrayFileSource::read(char* buffer, int count)
{
    // seek() and skip() store a position unchecked, so one outside the bytes reads as 0 here.
    if (position_ < 0 || position_ >= bytes_.size() || count <= 0)
        return 0;
    auto const taken = std::min<std::int64_t>(count, bytes_.size() - position_);
    std::memcpy(buffer, bytes_.constData() + position_, static_cast<std::size_t>(taken));
    position_ += taken;
    return static_cast<int>(taken);
}

} // namespace cvu::test
