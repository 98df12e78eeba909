#pragma once

#include "cvsw/cvbv3/container_crc.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <span>

// Metadata headers made from fuzzed fields with a CRC that matches, so that the targets reach what lies
// past the header's check.
namespace cvu::fuzz {

inline std::span<std::uint8_t const> span_of(QByteArray const& bytes)
{
    return {reinterpret_cast<std::uint8_t const*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

// The fields before the CRC, zero-padded to the header type's length, then the CRC over them.
template <typename Header> QByteArray with_crc(std::span<std::uint8_t const> fields)
{
    auto const covered = Header::METADATA_SERIALISED_LENGTH - 4;
    QByteArray bytes(static_cast<qsizetype>(covered), '\0');
    std::copy_n(fields.begin(), std::min(fields.size(), covered), bytes.begin());
    auto const crc = cvsw::cvbv3::container_crc(span_of(bytes));
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(static_cast<char>(crc >> shift));
    return bytes;
}

} // namespace cvu::fuzz
