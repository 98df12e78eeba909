/*
 * Parses the two big-endian metadata layouts by reading their fields in stored order through one
 * reader. Version fields are judged as soon as they are read, before later fields of an
 * unsupported layout are interpreted; running out of data and a wrong CRC are judged once, after
 * the last field.
 */
#include "cvsw/cvbv3/metadata_headers.h"

#include "cvsw/cvbv3/container_crc.h"
#include "cvsw/v2/endian_extractor.h"

#include <stdexcept>

namespace cvsw::cvbv3 {

namespace {

constexpr std::uint32_t SUPPORTED_HEADER_VERSION = 1;

void check_version(std::uint32_t version, char const* message)
{
    if (version != SUPPORTED_HEADER_VERSION)
        throw std::runtime_error(message);
}

// The CRC field is the last one read; it covers every byte before it.
void check_complete_and_crc(BigEndianByteExtractor const& reader, std::span<std::uint8_t const> bytes,
                            std::uint32_t crc)
{
    // Must come first: the length calculation below relies on a header that was read completely.
    if (reader.failed())
        throw std::runtime_error("Ran out of data when reading RXA metadata header");
    // Leaves the 4 CRC bytes out of the sum: of a 53-byte header the first 49 are covered, of a
    // 40-byte one the first 36. Bytes after the header are ignored, so `bytes` may run on beyond
    // it.
    auto const consumed = reader.size() - reader.left();
    if (container_crc(bytes.first(consumed - sizeof crc)) != crc)
        throw std::runtime_error("Header checksum mis-matched.");
}

} // namespace

RevisionedHeaderFields parse_revisioned_header(std::span<std::uint8_t const> bytes,
                                               char const* versionMessage)
{
    RevisionedHeaderFields fields;
    BigEndianByteExtractor reader(bytes.data(), bytes.size());
    reader.get(fields.product.headerVersion);
    check_version(fields.product.headerVersion, "Mis-matched block header version.");
    reader.get(fields.product.softwareVersion.major);
    reader.get(fields.product.softwareVersion.minor);
    reader.get(fields.product.softwareVersion.patch);
    reader.get(fields.product.supportedHardwareVersions);
    // The product part takes 11 bytes, so the header type's own version starts at offset 11.
    reader.get(fields.extendedHeaderVersion);
    check_version(fields.extendedHeaderVersion, versionMessage);
    reader.getBytes(fields.pairingId.data(), fields.pairingId.size());
    reader.get(fields.compatibilityId);
    reader.get(fields.headerCrc);
    check_complete_and_crc(reader, bytes, fields.headerCrc);
    return fields;
}

ShortHeaderFields parse_short_header(std::span<std::uint8_t const> bytes, char const* versionMessage)
{
    ShortHeaderFields fields;
    BigEndianByteExtractor reader(bytes.data(), bytes.size());
    reader.get(fields.headerVersion);
    check_version(fields.headerVersion, versionMessage);
    reader.getBytes(fields.pairingId.data(), fields.pairingId.size());
    reader.get(fields.headerCrc);
    check_complete_and_crc(reader, bytes, fields.headerCrc);
    return fields;
}

} // namespace cvsw::cvbv3
