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
    : source_(std::move(source))
{
}

bool DecryptDataSource::registerAuthGenerator(std::shared_ptr<AuthResponseGenerator> const& generator)
{
    return generator_.registerGenerator(generator);
}

bool DecryptDataSource::deregisterAuthGenerator(std::shared_ptr<AuthResponseGenerator> const& generator)
{
    return generator_.deregisterGenerator(generator);
}

void DecryptDataSource::beginReadData()
{
    if (!source_)
        throw std::runtime_error("No input source configured.");
    source_->beginReadData();
    if (CvbBlock::read_n_bytes_from_data_source(source_, header_.data(), HEADER_LENGTH, CvbBlock::MAX_ZERO_READS) <
        HEADER_LENGTH)
        fail("Unable to read crypto header block from input source.", "Unable to read crypto header block.");

    auto const response = generator_.respond(challenge_for(header_));
    if (!std::equal(header_.begin() + RESPONSE_DIGEST_OFFSET, header_.end(), response_digest(response, secret_).begin()))
        fail("Crypto header does not answer to this secret and generator.", "Crypto header response digest mis-matched.");

    keystream_.start(initial_counter(header_, response, secret_));
    readIndex_ = BLOCK_LENGTH;
    plaintextDigest_.reset();
    finished_ = false;
}

void DecryptDataSource::endReadData()
{
    if (!source_)
        throw std::runtime_error("No input source configured.");
    source_->endReadData();
}

std::uint32_t DecryptDataSource::readChunk(std::uint8_t* buffer, std::uint32_t count)
{
    std::uint32_t delivered = 0;
    while (delivered < count) {
        auto const taken = std::min<std::uint32_t>(count - delivered, BLOCK_LENGTH - readIndex_);
        std::copy_n(block_.begin() + readIndex_, taken, buffer + delivered);
        readIndex_ += taken;
        delivered += taken;
        if (delivered < count && !decryptNextBlock())
            break;
    }
    return delivered;
}

bool DecryptDataSource::decryptNextBlock()
{
    if (finished_)
        return false;
    auto const got = CvbBlock::read_n_bytes_from_data_source(source_, block_.data(), BLOCK_LENGTH,
                                                             CvbBlock::MAX_ZERO_READS);
    if (got == 0 && source_->endOfData()) {
        // A payload without cipher blocks: no writer makes one, and its digest tells so.
        finishStream();
        return false;
    }
    if (got < BLOCK_LENGTH) {
        CVSW_LOG(log::Level::ERROR, LOG_MODULE, "Invalid input source - must be multiple of 32 bytes: %1", got);
        throw std::runtime_error("Input source not a multiple of 32 bytes.");
    }
    keystream_.apply(block_);
    plaintextDigest_.update(block_);
    readIndex_ = 0;

    if (source_->endOfData()) {
        auto const padCount = block_[BLOCK_LENGTH - 1];
        if (padCount > MAX_PAD_COUNT) {
            CVSW_LOG(log::Level::ERROR, LOG_MODULE, "Invalid padding length - corrupt data source? %1",
                     std::uint32_t{padCount});
            throw std::runtime_error("Invalid padding length.");
        }
        finishStream();
        std::copy_backward(block_.begin(), block_.end() - padCount, block_.end());
        readIndex_ = padCount;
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
    return !source_ || (readIndex_ == BLOCK_LENGTH && source_->endOfData());
}

} // namespace cvsw::cvbv3
