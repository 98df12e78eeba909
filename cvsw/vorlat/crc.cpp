#include "cvsw/vorlat/crc.h"

#include <array>

namespace cvsw::vorlat {
namespace {

constexpr std::array<std::uint8_t, 256> make_crc8_table()
{
    constexpr std::uint8_t reflectedPolynomial = 0x8C; // 0x31 bit-reversed
    std::array<std::uint8_t, 256> table{};
    for (unsigned index = 0; index < 256; ++index) {
        auto crc = static_cast<std::uint8_t>(index);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint8_t>((crc & 1) ? (crc >> 1) ^ reflectedPolynomial : crc >> 1);
        table[index] = crc;
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> make_crc16_table()
{
    constexpr std::uint16_t polynomial = 0x1021;
    std::array<std::uint16_t, 256> table{};
    for (unsigned index = 0; index < 256; ++index) {
        auto crc = static_cast<std::uint16_t>(index << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ polynomial : crc << 1);
        table[index] = crc;
    }
    return table;
}

// Sixteen bytes at a time through sixteen tables: slice k gives what a byte contributes when k more bytes
// follow it. Both CRCs step a byte as crc = (crc << 8) ^ table[(crc >> (width - 8)) ^ byte], the 8-bit
// one's shift losing every bit, so one scheme serves both.
template <typename Register> class SlicedCrc {
public:
    static constexpr int WIDTH = 8 * sizeof(Register);

    explicit constexpr SlicedCrc(std::array<Register, 256> const& table)
    {
        slices_[0] = table;
        for (std::size_t slice = 1; slice < SLICES; ++slice)
            for (std::size_t value = 0; value < 256; ++value)
                slices_[slice][value] = step(slices_[slice - 1][value], 0);
    }

    Register update(Register crc, std::uint8_t const* bytes, std::size_t count) const
    {
        for (; count >= SLICES; bytes += SLICES, count -= SLICES) {
            // The bytes that the running CRC changes come last, so that the other lookups need not wait
            // for it; each byte is read on its own, which costs fewer steps than taking it out of a word.
            Register next = 0;
            for (std::size_t i = SLICES; i-- > sizeof(Register);)
                next ^= slices_[SLICES - 1 - i][bytes[i]];
            for (std::size_t i = sizeof(Register); i-- > 0;)
                next ^= slices_[SLICES - 1 - i][(bytes[i] ^ (crc >> (WIDTH - 8 - 8 * i))) & 0xFF];
            crc = next;
        }
        for (std::size_t i = 0; i < count; ++i)
            crc = step(crc, bytes[i]);
        return crc;
    }

private:
    static constexpr std::size_t SLICES = 16;

    constexpr Register step(Register crc, std::uint8_t byte) const
    {
        auto const shifted = WIDTH > 8 ? static_cast<Register>(crc << 8) : Register{0};
        return static_cast<Register>(shifted ^ slices_[0][((crc >> (WIDTH - 8)) ^ byte) & 0xFF]);
    }

    std::array<std::array<Register, 256>, SLICES> slices_{};
};

constexpr SlicedCrc<std::uint8_t> CRC8{make_crc8_table()};
constexpr SlicedCrc<std::uint16_t> CRC16{make_crc16_table()};

} // namespace

std::uint8_t crc8_maxim_dow(std::uint8_t const* bytes, std::size_t count, std::uint8_t crc)
{
    return CRC8.update(crc, bytes, count);
}

std::uint16_t crc16_spi_fujitsu(std::uint8_t const* bytes, std::size_t count, std::uint16_t crc)
{
    return CRC16.update(crc, bytes, count);
}

} // namespace cvsw::vorlat
