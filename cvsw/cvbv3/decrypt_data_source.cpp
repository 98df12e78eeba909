#include "cvsw/cvbv3/decrypt_data_source.h"

#include "cvsw/log/log.h"

#include <algorithm>
#include <stdexcept>

namespace cvsw::cvbv3 {

using namespace payload_crypto;

namespace {

constexpr std::uint8_t MAX_PAD_COUNT = BLOCK_LENGTH;

[[noreturn]] void fail(char const* logged, char const* message)
{
    CVSW_LOG(log::Level::ERROR, DecryptDataSource::LOG_MODULE, logged);
    throw std::runtime_error(message);
}

} // namespace

DecryptDataSource::DecryptDataSource(std::shared_ptr<CvbBlock::DataSource> source)
    : KeyedDataSource(std::move(source), LOG_MODULE)
{}

void DecryptDataSource::beginReadData()
{
    requireSource().beginReadData();
    if (CvbBlock::read_n_bytes_from_data_source(source_, header_.data(), HEADER_LENGTH,
                                                CvbBlock::MAX_ZERO_READS) < HEADER_LENGTH)
        fail("Unable to read crypto header block from input source.", "Unable to read crypto header block.");

    auto const response = generator_.respond(challenge_for(header_));
    if (!std::equal(header_.begin() + RESPONSE_DIGEST_OFFSET, header_.end(),
                    response_digest(response, secret_).begin()))
        fail("Crypto header does not answer to this secret and generator.",
             "Crypto header response digest mis-matched.");

    keystream_.start(initial_counter(header_, response, secret_));
    current_.moveTo(BLOCK_LENGTH);
    plaintextDigest_.reset();
    finished_ = false;
}

std::uint32_t DecryptDataSource::readChunk(std::uint8_t* buffer, std::uint32_t count)
{
    return current_.deliver(buffer, count, [this] { return decryptNextBlock(); });
}

bool DecryptDataSource::decryptNextBlock()
{
    if (finished_ || !source_)
        return false;
    auto& block = current_.block();
    auto const got = CvbBlock::read_n_bytes_from_data_source(source_, block.data(), BLOCK_LENGTH,
                                                             CvbBlock::MAX_ZERO_READS);
    if (got == 0 && source_->endOfData()) {
        // A payload without cipher blocks: no writer makes one, and its digest tells so.
        finishStream();
        return false;
    }
    if (got < BLOCK_LENGTH) {
        CVSW_LOG(log::Level::ERROR, LOG_MODULE, "Invalid input source - must be multiple of 32 bytes: %1",
                 got);
        throw std::runtime_error("Input source not a multiple of 32 bytes.");
    }
    keystream_.apply(block);
    plaintextDigest_.update(block);
    current_.moveTo(0);

    if (source_->endOfData()) {
        auto const padCount = block[BLOCK_LENGTH - 1];
        if (padCount > MAX_PAD_COUNT) {
            CVSW_LOG(log::Level::ERROR, LOG_MODULE, "Invalid padding length - corrupt data source? %1",
                     std::uint32_t{padCount});
            throw std::runtime_error("Invalid padding length.");
        }
        finishStream();
        std::copy_backward(block.begin(), block.end() - padCount, block.end());
        current_.moveTo(padCount);
    }
    return true;
}

void DecryptDataSource::finishStream()
{
    finished_ = true;
    plaintextDigest_.update(secret_);
    if (plaintextDigest_.digest() != unmasked_plaintext_digest(header_))
        fail("Decrypted payload does not match its digest.", "Payload digest mis-matched.");
}

bool DecryptDataSource::endOfData() const
{
    return !source_ || (current_.usedUp() && source_->endOfData());
}

} // namespace cvsw::cvbv3
