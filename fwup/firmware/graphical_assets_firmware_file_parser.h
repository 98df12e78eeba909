#pragma once

#include "cvsw/cvbv3/metadata_headers.h"
#include "fwup/firmware/block_type_key.h"

#include <QList>
#include <QString>

#include <cstdint>

namespace fwup {

// One graphical-assets image of a container.
struct GraphicalAssetsFirmwareInfo {
    cvsw::cvbv3::PairingId pairingId{};
    std::uint64_t blockIndex = 0;
};

// Lists the readable "GRAPHAS1" blocks of a container, for the parsers that attach them to control-pod
// images.
class GraphicalAssetsFirmwareFileParser {
public:
    explicit GraphicalAssetsFirmwareFileParser(BlockSecret const& secret);

    // In block order; empty when there are none, the file cannot be read or one of its blocks was altered.
    QList<GraphicalAssetsFirmwareInfo> parseFile(QString const& path) const;

private:
    BlockSecret secret_;
};

} // namespace fwup
