#pragma once

// The three framings written the plain way, a byte at a time straight from their definitions, for the
// codecs' word-at-a-time encoders to be held against. Header-only and free of Qt, so that the fuzz targets
// share them.

#include "cvsw/vorlat/crc.h"
#include "tests/support/vorlat_test_doubles.h"

#include <cstddef>
#include <cstdint>

namespace cvu::test {

inline Bytes operator+(Bytes left, Bytes const& right)
{
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

inline Bytes seven_e_frame(std::uint8_t sequence, std::uint8_t type, Bytes const& payload)
{
    Bytes const head{0x7E,
                     sequence,
                     cvsw::vorlat::crc8_maxim_dow(payload.data(), payload.size()),
                     type,
                     static_cast<std::uint8_t>(payload.size() >> 8),
                     static_cast<std::uint8_t>(payload.size())};
    return head + payload;
}

// What the DLE frame's CRC covers before the payload.
inline Bytes dle_crc_head(std::uint8_t type, std::size_t length)
{
    return {type, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
}

// What the COBS frame's CRC covers before the payload: its compact length and the frame type.
inline Bytes cobs_crc_head(std::uint8_t type, std::size_t length)
{
    return length < 128 ? Bytes{static_cast<std::uint8_t>(length), type}
                        : Bytes{static_cast<std::uint8_t>(0x80 | (length >> 7)),
                                static_cast<std::uint8_t>(length & 0x7F), type};
}

// The CRC-16 over the head, then the payload.
inline Bytes crc16_bytes(Bytes const& head, Bytes const& payload)
{
    auto const crc = cvsw::vorlat::crc16_spi_fujitsu(
        payload.data(), payload.size(), cvsw::vorlat::crc16_spi_fujitsu(head.data(), head.size()));
    return {static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc)};
}

inline Bytes dle_frame(std::uint8_t sequence, std::uint8_t type, Bytes const& payload)
{
    auto const head = dle_crc_head(type, payload.size());
    Bytes wire{0x10, 0x02};
    for (auto byte : Bytes{sequence} + head + payload + crc16_bytes(head, payload)) {
        if (byte == 0x10)
            wire.push_back(0x10);
        wire.push_back(byte);
    }
    return wire + Bytes{0x10, 0x03};
}

// COBS has no sequence number; the parameter lets it stand beside the other two.
inline Bytes cobs_frame(std::uint8_t, std::uint8_t type, Bytes const& payload)
{
    auto const head = cobs_crc_head(type, payload.size());
    Bytes wire{0x00};
    std::size_t code = 0;
    auto const closeBlock = [&] {
        wire[code] = static_cast<std::uint8_t>(wire.size() - code);
        code = wire.size();
        wire.push_back(0x00);
    };
    for (auto byte : head + payload + crc16_bytes(head, payload)) {
        if (byte == 0x00) {
            closeBlock();
            continue;
        }
        wire.push_back(byte);
        if (wire.size() - code == 0xFF)
            closeBlock();
    }
    wire[code] = static_cast<std::uint8_t>(wire.size() - code);
    return wire + Bytes{0x00};
}

} // namespace cvu::test
