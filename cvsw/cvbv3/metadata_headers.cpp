#include "cvsw/cvbv3/metadata_headers.h"

#include "cvsw/cvbv3/container_crc.h"

#include <algorithm>
#include <stdexcept>

namespace cvsw::cvbv3 {

namespace {

constexpr std::uint32_t SUPPORTED_HEADER_VERSION = 1;

// Reads big-endian fields in order; a read past the end leaves its field unchanged and marks the reader.
class BigEndianReader {
public:
    explicit BigEndianReader(std::span<std::uint8_t const> bytes)
        : bytes_(bytes)
    {}

    template <typename Integer>
    void read(Integer& value)
    {
        if (!take(sizeof(Integer)))
            return;
        Integer result = 0;
        for (std::size_t i = 0; i < sizeof(Integer); ++i)
            result = static_cast<Integer>(result << 8 | bytes_[position_ - sizeof(Integer) + i]);
        value = result;
    }

    template <std::size_t N>
    void read(std::array<std::uint8_t, N>& value)
    {
        if (take(N))
            std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(position_ - N), N, value.begin());
    }

    bool failed() const { return failed_; }
    std::size_t position() const { return position_; }

private:
    bool take(std::size_t count)
    {
        if (failed_ || bytes_.size() - position_ < count)
            return !(failed_ = true);
        position_ += count;
        return true;
    }

    std::span<std::uint8_t const> bytes_;
    std::size_t position_ = 0;
    bool failed_ = false;
};

void check_version(std::uint32_t version, char const* message)
{
    if (version != SUPPORTED_HEADER_VERSION)
        throw std::runtime_error(message);
}

// The CRC field is the last one read; it covers every byte before it.
void check_complete_and_crc(BigEndianReader const& reader, std::span<std::uint8_t const> bytes,
                            std::uint32_t crc)
{
    if (reader.failed())
        throw std::runtime_error("Ran out of data when reading RXA metadata header");
    if (container_crc(bytes.first(reader.position() - sizeof crc)) != crc)
        throw std::runtime_error("Header checksum mis-matched.");
}

} // namespace

RevisionedHeaderFields parse_revisioned_header(std::span<std::uint8_t const> bytes,
                                               char const* versionMessage)
{
    RevisionedHeaderFields fields;
    BigEndianReader reader(bytes);
    reader.read(fields.product.headerVersion);
    check_version(fields.product.headerVersion, "Mis-matched block header version.");
    reader.read(fields.product.softwareVersion.major);
    reader.read(fields.product.softwareVersion.minor);
    reader.read(fields.product.softwareVersion.patch);
    reader.read(fields.product.supportedHardwareVersions);
    reader.read(fields.extendedHeaderVersion);
    check_version(fields.extendedHeaderVersion, versionMessage);
    reader.read(fields.pairingId);
    reader.read(fields.compatibilityId);
    reader.read(fields.headerCrc);
    check_complete_and_crc(reader, bytes, fields.headerCrc);
    return fields;
}

ShortHeaderFields parse_short_header(std::span<std::uint8_t const> bytes, char const* versionMessage)
{
    ShortHeaderFields fields;
    BigEndianReader reader(bytes);
    reader.read(fields.headerVersion);
    check_version(fields.headerVersion, versionMessage);
    reader.read(fields.pairingId);
    reader.read(fields.headerCrc);
    check_complete_and_crc(reader, bytes, fields.headerCrc);
    return fields;
}

} // namespace cvsw::cvbv3
