/*
 * Gives new headers their constant fields, leaving the rest zero, and computes each header's CRC
 * from the raw bytes in front of its CRC field.
 */
#include "cvsw/cvbv3/headers.h"

#include "cvsw/cvbv3/container_crc.h"

namespace cvsw::cvbv3 {

MainHeader::MainHeader()
{
    setBytesAt(0, MAIN_HEADER_MAGIC);
    toRawData(76, VERSION);
}

std::uint32_t MainHeader::calculateCrc() const
{
    return container_crc_update(0, raw_.data(), CRC_COVERED_LENGTH);
}

BlockHeader::BlockHeader()
{
    setBytesAt(0, BLOCK_HEADER_MAGIC);
}

std::uint32_t BlockHeader::calculateHeaderCrc() const
{
    return container_crc_update(0, raw_.data(), CRC_COVERED_LENGTH);
}

} // namespace cvsw::cvbv3
