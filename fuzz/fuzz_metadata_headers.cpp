// A block's metadata header is whatever its decrypted payload begins with: every header type is parsed
// from any bytes, and one that parses must be exactly the bytes its CRC covers. The first input byte
// chooses what the rest is: the bytes as they are (even), or a header's fields (odd), to which each type
// adds a CRC that matches, so that what lies past the CRC check is reached: such a header must parse
// exactly when its version fields are the supported one, into the fields it was written from.
#include "cvsw/cvbv3/container_crc.h"
#include "cvsw/cvbv3/metadata_headers.h"
#include "cvsw/v2/byte_order.h"
#include "fuzz/metadata_header_fields.h"
#include "tests/support/containers/container_builder.h"

#include <QByteArray>

#include <cstdlib>
#include <exception>
#include <optional>
#include <span>
#include <vector>

namespace {

using namespace cvsw::cvbv3;
using cvu::fuzz::span_of;
using cvu::fuzz::with_crc;

// A header that passed its checks covers its CRC: the CRC field closes the serialised bytes it came from.
template <typename Header> std::optional<Header> parse(std::span<std::uint8_t const> bytes)
{
    Header header;
    try {
        header = Header::parse(bytes);
    } catch (std::exception const&) {
        return std::nullopt;
    }
    auto const length = Header::METADATA_SERIALISED_LENGTH;
    if (bytes.size() < length ||
        cvsw::v2::load_big_endian<std::uint32_t>(bytes.data() + length - 4) != header.headerCrc ||
        container_crc(bytes.first(length - 4)) != header.headerCrc)
        std::abort();
    return header;
}

QByteArray serialised(RevisionedHeaderFields const& header)
{
    return cvu::test::revisioned_metadata_header(
        {header.product.headerVersion, header.product.softwareVersion,
         header.product.supportedHardwareVersions, header.extendedHeaderVersion, header.pairingId,
         header.compatibilityId});
}

QByteArray serialised(ShortHeaderFields const& header)
{
    return cvu::test::short_metadata_header({header.headerVersion, header.pairingId});
}

bool versions_supported(RevisionedHeaderFields const& header)
{
    return header.product.headerVersion == 1 && header.extendedHeaderVersion == 1;
}

bool versions_supported(ShortHeaderFields const& header)
{
    return header.headerVersion == 1;
}

// The header's fields as read without checks: the bytes' own big-endian fields in the type's order.
RevisionedHeaderFields fields_of(std::span<std::uint8_t const> bytes, RevisionedHeaderFields const*)
{
    RevisionedHeaderFields fields;
    fields.product.headerVersion = cvsw::v2::load_big_endian<std::uint32_t>(bytes.data());
    fields.extendedHeaderVersion = cvsw::v2::load_big_endian<std::uint32_t>(bytes.data() + 11);
    return fields;
}

ShortHeaderFields fields_of(std::span<std::uint8_t const> bytes, ShortHeaderFields const*)
{
    ShortHeaderFields fields;
    fields.headerVersion = cvsw::v2::load_big_endian<std::uint32_t>(bytes.data());
    return fields;
}

template <typename Header> void parse_described(std::span<std::uint8_t const> fields)
{
    auto const bytes = with_crc<Header>(fields);
    auto const header = parse<Header>(span_of(bytes));
    bool const supported = versions_supported(fields_of(span_of(bytes), static_cast<Header const*>(nullptr)));
    if (header.has_value() != supported || (header && serialised(*header) != bytes))
        std::abort();
}

template <typename... Headers> void parse_all(std::uint8_t const* data, std::size_t size)
{
    std::span<std::uint8_t const> const bytes(data, size);
    if (size > 0 && data[0] % 2 == 1)
        (parse_described<Headers>(bytes.subspan(1)), ...);
    else
        (parse<Headers>(bytes.subspan(std::min<std::size_t>(size, 1))), ...);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    parse_all<pellam::v1::PellamControlPodHeader, tamber::v1::TamberCpuAppHeader,
              tamber::v1::TamberCpuNetHeaderFields, gfx::v1::GraphicalAssetsHeaderFields>(data, size);
    return 0;
}
