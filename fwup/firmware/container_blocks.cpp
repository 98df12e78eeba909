/*
 * Loads containers, walks their blocks of one type and reads payloads through to the end.
 * walk_blocks looks up the generator, gets the container from SharedContainerLoad::load and hands
 * each matching block to a visitor; the visitor made by for_each_block_header verifies the payload
 * before it records the header. Shared loads form a chain per thread, starting at
 * innermost_shared_load, which load searches by path. A visitor's exception normally costs only
 * its own block, but UntrustworthyContainer ends the walk.
 */
#include "fwup/firmware/container_blocks.h"

#include "cvsw/cvbv3/file_source.h"
#include "cvsw/log/log.h"

#include <QDebug>

#include <exception>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace fwup::detail {

namespace {
// The buffer's size and the most that one read asks for: 10000 bytes arrive as 4096, 4096 and 1808
// when the source fills each read.
constexpr std::uint32_t READ_CHUNK_SIZE = 4096;
} // namespace

std::shared_ptr<cvsw::cvbv3::AuthResponseGenerator> generator_for(cvsw::cvbv3::BlockTypeId const& blockId)
{
    auto const& registry = cvsw::cvbv3::globalBlockRegistry();
    auto const found = registry.find(blockId);
    if (found == registry.end())
        return nullptr;
    // The registry holds callables, so the generator is whatever this call returns. Callers test
    // the result for null.
    return found->second();
}

std::unique_ptr<cvsw::cvbv3::CvbFile> load_container(QString const& path)
{
    auto file = std::make_unique<cvsw::cvbv3::CvbFile>();
    file->loadFromFileSource(std::make_unique<cvsw::cvbv3::QFileSource>(path));
    return file;
}

namespace {
// The innermost shared load that lives on this thread: the intake's thread and the GUI thread parse apart.
thread_local SharedContainerLoad* innermost_shared_load = nullptr;
} // namespace

SharedContainerLoad::SharedContainerLoad(QString const& path)
    : path_(path)
    , outer_(innermost_shared_load)
{
    // With loads alive for paths A and then B, another for A finds the first one here and stays
    // out of the chain. Paths are compared as text, so two spellings of one file count as
    // different.
    for (auto const* load = outer_; load; load = load->outer_)
        if (load->sharing_ && load->path_ == path)
            return;
    sharing_ = true;
    innermost_shared_load = this;
}

SharedContainerLoad::~SharedContainerLoad()
{
    // Restores the previous head, which is right only if shared loads end in the reverse order of
    // their making and on the thread that made them. One that is not sharing never changed the
    // head.
    if (sharing_)
        innermost_shared_load = outer_;
}

std::shared_ptr<cvsw::cvbv3::CvbFile> SharedContainerLoad::load(QString const& path)
{
    auto* shared = innermost_shared_load;
    while (shared && shared->path_ != path)
        shared = shared->outer_;
    if (!shared)
        return load_container(path);
    // The first use settles the outcome, success or failure. A file that fails to load is
    // therefore read once, not again for each block type walked.
    if (!shared->file_ && !shared->failure_) {
        try {
            shared->file_ = load_container(path);
        } catch (std::exception const& error) {
            shared->failure_ = error.what();
        }
    }
    // Only the text was kept, so callers get a runtime_error whatever type the first failure had.
    if (shared->failure_)
        throw std::runtime_error(*shared->failure_);
    // Shared ownership lets the caller go on using the container after the SharedContainerLoad has
    // gone.
    return shared->file_;
}

Version to_version(cvsw::cvbv3::SoftwareVersion const& version)
{
    return {version.major, version.minor, version.patch};
}

void for_each_supported_hardware_version(QString const& path, std::size_t blockIndex, std::uint32_t mask,
                                         std::function<void(std::uint32_t)> const& add)
{
    // A mask of 0x5 calls add with 0 and then 2; a zero mask calls it for nothing.
    for (std::uint32_t bit = 0; bit < 32; ++bit) {
        if ((mask >> bit & 1U) == 0)
            continue;
        qDebug() << "Adding block" << blockIndex << "from" << path << "which supports HW version" << bit;
        add(bit);
    }
}

void read_to_end(cvsw::cvbv3::CvbBlock::DataSource& source,
                 std::function<void(std::uint8_t const* bytes, std::uint32_t count)> const& take)
{
    std::vector<std::uint8_t> buffer(READ_CHUNK_SIZE);
    std::uint32_t emptyReads = 0;
    while (!source.endOfData()) {
        auto const count = source.readChunk(buffer.data(), READ_CHUNK_SIZE);
        if (count == 0) {
            // A source that keeps returning nothing before its end would hold the reader forever.
            if (++emptyReads == cvsw::cvbv3::CvbBlock::MAX_ZERO_READS)
                throw std::runtime_error("The image stopped delivering bytes before its end.");
            continue;
        }
        // Only empty reads in a row count towards the limit, so a slow source that still makes
        // progress is not cut off.
        emptyReads = 0;
        // The buffer is reused for the next chunk, so take must use or copy the bytes before it
        // returns.
        take(buffer.data(), count);
    }
}

void verify_payload(cvsw::cvbv3::CvbBlock::DataSource& payload, std::size_t blockIndex)
{
    try {
        // The bytes are thrown away; reading to the end is what makes the source check its digest.
        // Any failure on the way, a stalled source included, condemns the container.
        read_to_end(payload, [](std::uint8_t const*, std::uint32_t) {});
    } catch (std::exception const& error) {
        throw UntrustworthyContainer("block " + std::to_string(blockIndex) + ": " + error.what());
    }
}

namespace {

// A walk's block failures: each text is logged the first time, and how often it came back once the walk
// ends, so that a container of a million bad blocks gives a few lines.
class BlockFailureLog {
public:
    // Keeps references to both arguments, which must outlive this log.
    BlockFailureLog(BlockWalk const& walk, QString const& path)
        : walk_(walk)
        , path_(path)
    {
    }
    // A copy would write the closing summary a second time.
    BlockFailureLog(BlockFailureLog const&) = delete;
    BlockFailureLog& operator=(BlockFailureLog const&) = delete;

    ~BlockFailureLog()
    {
        for (auto const& [text, repeats] : repeats_)
            if (repeats > 0)
                QDebug(walk_.blockFailureLevel) << walk_.blockFailureMessage << text.c_str() << "- and"
                                                << repeats << "more blocks like it in" << path_;
    }

    void add(char const* text)
    {
        // The count starts at zero and leaves out the first failure: five alike give one line at
        // once and "4 more" at the end.
        auto const [found, first] = repeats_.try_emplace(text, 0);
        if (first)
            QDebug(walk_.blockFailureLevel) << walk_.blockFailureMessage << text;
        else
            ++found->second;
    }

private:
    BlockWalk const& walk_;
    QString const& path_;
    // By the exception's text, which the container library keeps to a few fixed ones.
    std::map<std::string, std::size_t> repeats_;
};

} // namespace

void walk_blocks(QString const& path, BlockWalk const& walk, BlockVisitor const& visit)
{
    // Looked up before loading, so a missing generator costs no read of the file.
    auto const generator = generator_for(walk.blockId);
    if (!generator) {
        qCritical("%s", walk.missingGeneratorMessage);
        return;
    }
    std::shared_ptr<cvsw::cvbv3::CvbFile> file;
    try {
        file = SharedContainerLoad::load(path);
    } catch (std::exception const& error) {
        qDebug() << "Failed to load CVB for parsing:" << error.what();
        return;
    }
    // What the library logs for each failing block is told once too.
    cvsw::log::RepeatCollapse const libraryRepeats;
    // Its destructor writes the summary on every way out of the loop, including when an
    // untrustworthy container's exception passes through.
    BlockFailureLog failures(walk, path);
    for (std::size_t i = 0; i < file->blockCount(); ++i) {
        auto const block = file->blockByIndex(i);
        // A null block ends the whole walk, unlike a block of another type, which is skipped.
        if (!block)
            return;
        if (block->header().blockId() != walk.blockId)
            continue;
        try {
            // The index counts blocks of every type: for types X, Y, X a walk over X passes 0 and
            // 2. Extraction by index relies on that numbering.
            visit(block, i, generator);
        } catch (UntrustworthyContainer const&) {
            // This handler must stay ahead of the general one, which would also match the
            // exception and turn it into a mere block failure.
            throw;
        } catch (std::exception const& error) {
            failures.add(error.what());
        }
    }
}

} // namespace fwup::detail
