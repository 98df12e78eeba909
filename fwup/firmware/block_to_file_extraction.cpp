/*
 * Finds and checks one block of a container, and streams a block's image into a file.
 * extract_block_to_file in the header joins the two halves: it opens the block, builds a reader
 * from the block, its generator and the key's secret, and passes the reader's data on to be
 * copied. Exceptions caught on the way are logged and become an empty result or false.
 */
#include "fwup/firmware/block_to_file_extraction.h"

#include "fwup/firmware/container_blocks.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace fwup::detail {

namespace {

// The id up to its first zero byte.
QByteArray id_text(BlockId const& id)
{
    // An id has no terminator, so the search is bounded by the array: "PLLMCP01" keeps all eight
    // characters, while an id padded with zeros is cut at the first.
    auto const end = std::find(id.begin(), id.end(), 0);
    return QByteArray(reinterpret_cast<char const*>(id.data()), end - id.begin());
}

// Reads the whole source into the file; throws when the source fails or stops short of its end.
void copy_source(cvsw::cvbv3::CvbBlock::DataSource& image, QFile& output)
{
    image.beginReadData();
    read_to_end(image, [&output](std::uint8_t const* bytes, std::uint32_t count) {
        // A write error gives -1, which differs from the count just as a short write does. Going
        // on after either would leave a gap in the image.
        if (output.write(reinterpret_cast<char const*>(bytes), count) != count)
            throw std::runtime_error(output.errorString().toStdString());
    });
    image.endReadData();
}

} // namespace

std::optional<BlockForExtraction>
open_block_for_extraction(BlockTypeKey const& key, QString const& containerPath, std::size_t blockIndex)
{
    BlockForExtraction source;
    try {
        source.file = load_container(containerPath);
    } catch (std::exception const& error) {
        qWarning() << "Failed to load CVB @" << containerPath << "-" << error.what();
        return std::nullopt;
    }
    // Indexes start at zero, so a container of three blocks refuses index 3 before the block is
    // fetched.
    if (blockIndex >= source.file->blockCount()) {
        qWarning() << "CVB" << containerPath << "does not have block" << blockIndex;
        return std::nullopt;
    }
    source.block = source.file->blockByIndex(blockIndex);
    auto const blockId = source.block->header().blockId();
    if (blockId != key.blockId) {
        qDebug() << "Retrieved block blockId does not match expected blockId! Expected: "
                 << id_text(key.blockId).constData() << " got: " << id_text(blockId).constData();
        return std::nullopt;
    }
    QString const blockType = QString::fromLatin1(reinterpret_cast<char const*>(key.blockId.data()),
                                                  static_cast<qsizetype>(key.blockId.size()));
    try {
        // Cross-checks the fetched block by asking the file for its index. The lookup can throw,
        // hence the try around it.
        if (source.file->lookupBlockIndex(source.block.get()) != blockIndex) {
            qDebug() << "The index of the returned block does not match the index of the requested block.";
            return std::nullopt;
        }
    } catch (std::exception const& error) {
        qWarning() << "Failed to get index for block" << blockType << "-" << error.what();
        return std::nullopt;
    }
    source.generator = generator_for(key.blockId);
    // Critical rather than a warning, because the generators come from the program's own registry
    // and not from the container.
    if (!source.generator) {
        qCritical() << "Misconfiguration: No AuthResponseGenerator for blocks of type" << blockType;
        return std::nullopt;
    }
    // Moved into the result, as the file's unique_ptr cannot be copied.
    return source;
}

bool copy_image_to_file(cvsw::cvbv3::CvbBlock::DataSource& image, QString const& containerPath,
                        std::size_t blockIndex, QString const& outputPath)
{
    QFile output(outputPath);
    // Opening for writing empties a file already at the path, so its former content is gone from
    // here on, even when the copy fails.
    if (!output.open(QIODevice::WriteOnly)) {
        qWarning() << "Could not open" << outputPath << "-" << output.errorString();
        return false;
    }
    try {
        // Read failures and write failures both arrive as exceptions, so one handler reports
        // either.
        copy_source(image, output);
    } catch (std::exception const& error) {
        qWarning() << "Failed to copy block" << blockIndex << "of" << containerPath << "to" << outputPath
                   << "-" << error.what();
        return false;
    }
    // Buffered bytes reach the disk only here, so a full disk shows at the flush or the close.
    bool const flushed = output.flush();
    output.close();
    if (!flushed || output.error() != QFileDevice::NoError) {
        qWarning() << "Could not write" << outputPath << "-" << output.errorString();
        return false;
    }
    return true;
}

} // namespace fwup::detail
