/*
 * Holds the container's two header layouts as byte arrays with typed accessors at fixed offsets.
 * Numbers pass through a checked little-endian read or write, while magic numbers, ids and
 * descriptions are copied as plain bytes. Setters touch only their own field, so a writer sets the
 * covered fields first, then calculates the CRC and stores it last; a later change to a covered
 * field leaves the stored CRC stale.
 */
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace cvsw::cvbv3 {

inline constexpr std::size_t BUILD_DESCRIPTION_LENGTH = 64;
using BuildDescription = std::array<std::uint8_t, BUILD_DESCRIPTION_LENGTH>;

// A header kept as its raw little-endian bytes; every field is read and written in place, so the bytes
// are always exactly what is stored.
template <std::size_t Size>
class RawHeader {
public:
    static constexpr std::size_t SIZE = Size;
    using Bytes = std::array<std::uint8_t, Size>;

    // Builds the value byte by byte, so the result does not depend on the machine's byte order:
    // bytes 2C 01 00 00 give 300.
    std::uint32_t fromRawData(std::size_t offset) const
    {
        checkField(offset);
        return std::uint32_t{raw_[offset]} | std::uint32_t{raw_[offset + 1]} << 8 |
               std::uint32_t{raw_[offset + 2]} << 16 | std::uint32_t{raw_[offset + 3]} << 24;
    }

    // Returns the offset just past the field, where a following one would start.
    std::size_t toRawData(std::size_t offset, std::uint32_t value)
    {
        checkField(offset);
        for (int i = 0; i < 4; ++i)
            raw_[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
        return offset + 4;
    }

    Bytes const& rawData() const { return raw_; }

protected:
    RawHeader() = default;
    explicit RawHeader(Bytes const& raw)
        : raw_(raw)
    {}

    // Unlike the integer access, nothing checks the range here or in setBytesAt: `offset` + N must
    // not exceed Size.
    template <std::size_t N>
    std::array<std::uint8_t, N> bytesAt(std::size_t offset) const
    {
        std::array<std::uint8_t, N> bytes;
        std::copy_n(raw_.begin() + offset, N, bytes.begin());
        return bytes;
    }

    template <std::size_t N>
    void setBytesAt(std::size_t offset, std::array<std::uint8_t, N> const& bytes)
    {
        std::copy(bytes.begin(), bytes.end(), raw_.begin() + offset);
    }

    // The whole 64-byte field is rewritten: a 3-character text is followed by 61 zeros, so nothing
    // of a longer old text remains. A 64-character text fills the field and has no terminating
    // zero.
    void setDescriptionText(std::size_t offset, std::string const& text)
    {
        if (text.size() > BUILD_DESCRIPTION_LENGTH)
            throw std::length_error("String longer than build description.");
        BuildDescription field{};
        std::copy(text.begin(), text.end(), field.begin());
        setBytesAt(offset, field);
    }

    Bytes raw_{};

private:
    static void checkField(std::size_t offset)
    {
        // Subtracts instead of adding 4 to the offset, so a huge offset cannot wrap round. In an
        // 88-byte header 84 passes, but 85 leaves only 3 bytes and throws.
        if (offset > Size || Size - offset < 4)
            throw std::out_of_range("Offset out of range.");
    }
};

// The 256-byte main header of a container.
class MainHeader : public RawHeader<256> {
public:
    static constexpr std::uint32_t VERSION = 3;
    // Everything in front of the CRC field at 188; the crypto hash behind that field is not
    // covered.
    static constexpr std::size_t CRC_COVERED_LENGTH = 188;
    // Fills bytes 80 to 187, between the version and the CRC.
    static constexpr std::size_t RESERVED_LENGTH = 108;

    MainHeader();
    // Takes the bytes as they are, even with a wrong magic number or version; judging them is left
    // to MainHeaderValidator.
    explicit MainHeader(Bytes const& raw)
        : RawHeader(raw)
    {}

    std::array<std::uint8_t, 4> magicNumber() const { return bytesAt<4>(0); }
    std::uint32_t numberOfBlocks() const { return fromRawData(4); }
    void setNumberOfBlocks(std::uint32_t value) { toRawData(4, value); }
    std::uint32_t dataSize() const { return fromRawData(8); }
    void setDataSize(std::uint32_t value) { toRawData(8, value); }
    BuildDescription buildDescription() const { return bytesAt<BUILD_DESCRIPTION_LENGTH>(12); }
    void setBuildDescription(BuildDescription const& value) { setBytesAt(12, value); }
    void setBuildDescription(std::string const& text) { setDescriptionText(12, text); }
    std::uint32_t versionNumber() const { return fromRawData(76); }
    std::array<std::uint8_t, RESERVED_LENGTH> reservedBytes() const { return bytesAt<RESERVED_LENGTH>(80); }
    std::uint32_t headerCrc() const { return fromRawData(188); }
    void setHeaderCrc(std::uint32_t value) { toRawData(188, value); }
    std::array<std::uint8_t, 64> cryptoHash() const { return bytesAt<64>(192); }
    std::uint32_t calculateCrc() const;
};

// The 88-byte header in front of each block's payload.
class BlockHeader : public RawHeader<88> {
public:
    static constexpr std::size_t CRC_COVERED_LENGTH = 84;
    using BlockId = std::array<std::uint8_t, 8>;

    BlockHeader();
    explicit BlockHeader(Bytes const& raw)
        : RawHeader(raw)
    {}

    std::array<std::uint8_t, 4> magicNumber() const { return bytesAt<4>(0); }
    void setMagicNumber(std::array<std::uint8_t, 4> const& value) { setBytesAt(0, value); }
    BlockId blockId() const { return bytesAt<8>(4); }
    void setBlockId(BlockId const& value) { setBytesAt(4, value); }
    std::uint32_t dataSize() const { return fromRawData(12); }
    void setDataSize(std::uint32_t value) { toRawData(12, value); }
    std::uint32_t dataCrc() const { return fromRawData(16); }
    void setDataCrc(std::uint32_t value) { toRawData(16, value); }
    BuildDescription buildDescription() const { return bytesAt<BUILD_DESCRIPTION_LENGTH>(20); }
    void setBuildDescription(BuildDescription const& value) { setBytesAt(20, value); }
    void setBuildDescription(std::string const& text) { setDescriptionText(20, text); }
    std::uint32_t headerCrc() const { return fromRawData(84); }
    void setHeaderCrc(std::uint32_t value) { toRawData(84, value); }
    std::uint32_t calculateHeaderCrc() const;

    // Compares all 88 bytes, so headers that differ only in their stored CRC are unequal.
    bool operator==(BlockHeader const& other) const { return raw_ == other.raw_; }
};

inline constexpr std::array<std::uint8_t, 4> MAIN_HEADER_MAGIC = {'C', 'V', 'B', 'F'};
inline constexpr std::array<std::uint8_t, 4> BLOCK_HEADER_MAGIC = {'C', 'V', 'B', 'B'};

} // namespace cvsw::cvbv3
