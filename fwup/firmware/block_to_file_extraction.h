#pragma once

#include "cvsw/cvbv3/auth_response_generator.h"
#include "cvsw/cvbv3/block_reader.h"
#include "cvsw/cvbv3/cvb_block.h"
#include "cvsw/cvbv3/cvb_file.h"
#include "cvsw/cvbv3/skip_header_data_source.h"
#include "fwup/firmware/block_type_key.h"

#include <QDebug>
#include <QString>

#include <cstddef>
#include <exception>
#include <memory>
#include <optional>

namespace fwup {

namespace detail {

// A loaded container and the checked block to extract from it; the file must outlive every read.
struct BlockForExtraction {
    std::unique_ptr<cvsw::cvbv3::CvbFile> file;
    std::shared_ptr<cvsw::cvbv3::CvbBlock> block;
    std::shared_ptr<cvsw::cvbv3::AuthResponseGenerator> generator;
};

// Loads the container and checks the block at `blockIndex` against the key; nothing after logging why.
std::optional<BlockForExtraction>
open_block_for_extraction(BlockTypeKey const& key, QString const& containerPath, std::size_t blockIndex);

// Streams the image into `outputPath`; false after logging when a read, a write or closing the file fails.
bool copy_image_to_file(cvsw::cvbv3::CvbBlock::DataSource& image, QString const& containerPath,
                        std::size_t blockIndex, QString const& outputPath);

} // namespace detail

// Writes the image behind the metadata header of one block into `outputPath`, which is opened only once
// the container, the block and its header have passed their checks. False after logging the cause.
template <typename MetadataHeader>
bool extract_block_to_file(BlockTypeKey const& key, QString const& containerPath, std::size_t blockIndex,
                           QString const& outputPath)
{
    auto const source = detail::open_block_for_extraction(key, containerPath, blockIndex);
    if (!source)
        return false;
    std::shared_ptr<cvsw::cvbv3::CvbBlock::DataSource> image;
    try {
        cvsw::cvbv3::BlockReader<MetadataHeader> const reader(source->block, source->generator, key.secret);
        if (reader.metadataHeader())
            image = std::make_shared<cvsw::cvbv3::SkipHeaderDataSource>(
                MetadataHeader::METADATA_SERIALISED_LENGTH, reader.dataSource());
    } catch (std::exception const& error) {
        qWarning() << "Failed to read block:" << error.what();
        return false;
    }
    if (!image) {
        qWarning() << "Block" << blockIndex << "of" << containerPath
                   << "is valid, but we can't read the data";
        return false;
    }
    return detail::copy_image_to_file(*image, containerPath, blockIndex, outputPath);
}

} // namespace fwup
