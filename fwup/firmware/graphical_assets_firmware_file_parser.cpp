/*
 * Collects the pairing id and block index of the graphical-assets blocks that the walk reports,
 * for matching with control-pod images.
 */
#include "fwup/firmware/graphical_assets_firmware_file_parser.h"

#include "fwup/firmware/container_blocks.h"
#include "fwup/firmware/pellam_block_types.h"

namespace fwup {

GraphicalAssetsFirmwareFileParser::GraphicalAssetsFirmwareFileParser(BlockSecret const& secret)
    : secret_(secret)
{
}

QList<GraphicalAssetsFirmwareInfo> GraphicalAssetsFirmwareFileParser::parseFile(QString const& path) const
{
    return detail::unless_untrustworthy(path, [&] {
        // The list is local to the guarded function, so if the walk throws, the half-filled list
        // is lost with it and cannot pass for a complete one.
        QList<GraphicalAssetsFirmwareInfo> records;
        detail::BlockWalk const walk{GRAPHICAL_ASSETS_BLOCK_ID,
                                     "Cannot find auth response generator for Graphical Assets Block.",
                                     QtDebugMsg, "Failed to parse RXA metadata:"};
        detail::for_each_block_header<cvsw::cvbv3::gfx::v1::GraphicalAssetsHeaderFields>(
            path, walk, secret_, [&](std::size_t index, auto const& header) {
                // This is the index the walk reports, not the position in this list; extraction
                // later uses it to find the block again.
                records.append({header.pairingId, index});
            });
        return records;
    });
}

} // namespace fwup
