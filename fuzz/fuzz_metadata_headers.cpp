// A block's metadata header is whatever its decrypted payload begins with: every header type is parsed
// from any bytes, and one that parses must be exactly the bytes its CRC covers.
#include "cvsw/cvbv3/container_crc.h"
#include "cvsw/cvbv3/metadata_headers.h"
#include "cvsw/v2/byte_order.h"

#include <cstdlib>
#include <exception>
#include <span>

namespace {

using namespace cvsw::cvbv3;

// A header that passed its checks covers its CRC: the CRC field closes the serialised bytes it came from.
template <typename Header> void parse(std::span<std::uint8_t const> bytes)
{
    Header header;
    try {
        header = Header::parse(bytes);
    } catch (std::exception const&) {
        return;
    }
    auto const length = Header::METADATA_SERIALISED_LENGTH;
    if (bytes.size() < length ||
        cvsw::v2::load_big_endian<std::uint32_t>(bytes.data() + length - 4) != header.headerCrc ||
        container_crc(bytes.first(length - 4)) != header.headerCrc)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::span<std::uint8_t const> const bytes(data, size);
    parse<pellam::v1::PellamControlPodHeader>(bytes);
    parse<tamber::v1::TamberCpuAppHeader>(bytes);
    parse<tamber::v1::TamberCpuNetHeaderFields>(bytes);
    parse<gfx::v1::GraphicalAssetsHeaderFields>(bytes);
    return 0;
}
