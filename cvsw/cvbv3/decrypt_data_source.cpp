/*
 * Decrypts a payload stream whose source begins with a crypto header. beginReadData must run
 * first: it checks that the header answers to the secret and generator and starts the keystream.
 * readChunk then hands out plaintext through decryptBlocks, which decrypts in place and feeds a
 * running digest. The final block's fill is cut off, and finishStream compares the digest with the
 * one in the header.
 */
#include "cvsw/cvbv3/decrypt_data_source.h"

#include "cvsw/log/log.h"

#include <algorithm>
#include <stdexcept>

namespace cvsw::cvbv3 {

using namespace payload_crypto;

namespace {

// A count of 32 is valid: the final block is then all fill and yields no plaintext.
constexpr std::uint8_t MAX_PAD_COUNT = BLOCK_LENGTH;
// Decryption goes piece by piece: a piece's 16 keystream compressions take the 8 of the previous piece's
// digest beside them.
constexpr std::uint32_t PIECE_LENGTH = 16 * BLOCK_LENGTH;

[[noreturn]] void fail(char const* logged, char const* message)
{
    CVSW_LOG(log::Level::ERROR, DecryptDataSource::LOG_MODULE, logged);
    throw std::runtime_error(message);
}

} // namespace

DecryptDataSource::DecryptDataSource(std::shared_ptr<CvbBlock::DataSource> source)
    : KeyedDataSource(std::move(source), LOG_MODULE)
{
}

void DecryptDataSource::beginReadData()
{
    requireSource().beginReadData();
    if (CvbBlock::read_n_bytes_from_data_source(source_, header_.data(), HEADER_LENGTH,
                                                CvbBlock::MAX_ZERO_READS) < HEADER_LENGTH)
        fail("Unable to read crypto header block from input source.", "Unable to read crypto header block.");

    auto const response = generator_.respond(challenge_for(header_));
    // Checked before any payload is decrypted, so a wrong secret or generator fails here and not
    // as garbage plaintext.
    if (!std::equal(header_.begin() + RESPONSE_DIGEST_OFFSET, header_.end(),
                    response_digest(response, secret_).begin()))
        fail("Crypto header does not answer to this secret and generator.",
             "Crypto header response digest mis-matched.");

    keystream_.start(initial_counter(header_, response, secret_));
    // Marks the kept block as used up, so that a restart does not hand out bytes left from the
    // previous pass.
    current_.moveTo(BLOCK_LENGTH);
    plaintextDigest_.reset();
    finished_ = false;
}

std::uint32_t DecryptDataSource::readChunk(std::uint8_t* buffer, std::uint32_t count)
{
    // Leftover plaintext goes first. With none left and 100 bytes wanted, 96 are decrypted
    // straight into the buffer, then one more block is decrypted aside, giving 4 bytes and keeping
    // 28. The loop cannot stall, because decryptBlocks returns bytes, sets finished_ or throws.
    auto delivered = current_.take(buffer, count);
    while (delivered < count && !finished_ && source_) {
        auto const wanted = count - delivered;
        if (wanted >= BLOCK_LENGTH) {
            delivered += decryptBlocks(buffer + delivered,
                                       std::min<std::uint32_t>(wanted / BLOCK_LENGTH, BLOCKS_PER_READ));
            continue;
        }
        // The read ends inside this block: its plaintext is kept at the block's end, the rest for later.
        auto& block = current_.block();
        auto const plaintext = decryptBlocks(block.data(), 1);
        // A final block with 20 bytes of plaintext moves them to positions 12 to 31 and starts
        // reading at 12, so used up always means position 32.
        std::copy_backward(block.begin(), block.begin() + plaintext, block.end());
        current_.moveTo(static_cast<std::uint8_t>(BLOCK_LENGTH - plaintext));
        delivered += current_.take(buffer + delivered, wanted);
    }
    return delivered;
}

std::uint32_t DecryptDataSource::decryptBlocks(std::uint8_t* output, std::uint32_t blocks)
{
    auto const wanted = blocks * static_cast<std::uint32_t>(BLOCK_LENGTH);
    auto const got =
        CvbBlock::read_n_bytes_from_data_source(source_, output, wanted, CvbBlock::MAX_ZERO_READS);
    // The source must report its end as soon as its last byte is read, since that is how the final
    // block and its fill are recognised.
    bool const ended = source_->endOfData();
    if (got == 0 && ended) {
        // A payload without cipher blocks: no writer makes one, and its digest tells so.
        finishStream();
        return 0;
    }
    auto const partial = static_cast<std::uint32_t>(got % BLOCK_LENGTH);
    if (partial != 0 || (got < wanted && !ended)) {
        CVSW_LOG(log::Level::ERROR, LOG_MODULE, "Invalid input source - must be multiple of 32 bytes: %1",
                 partial);
        throw std::runtime_error("Input source not a multiple of 32 bytes.");
    }
    // Each piece's keystream is worked out beside the digest of the piece before it.
    std::uint32_t digestFrom = 0;
    // For 1280 bytes the pieces start at 0, 512 and 1024; the first has nothing to digest beside
    // it, and the last 256 bytes are digested after the loop.
    for (std::uint32_t offset = 0; offset < got; offset += PIECE_LENGTH) {
        auto const length = std::min(PIECE_LENGTH, got - offset);
        keystream_.apply(output + offset, length / BLOCK_LENGTH,
                         {&plaintextDigest_, output + digestFrom, offset - digestFrom});
        digestFrom = offset;
    }
    plaintextDigest_.update(output + digestFrom, got - digestFrom);
    if (!ended)
        return got;

    // The final block: its last byte counts the fill behind its plaintext.
    auto const padCount = output[got - 1];
    if (padCount > MAX_PAD_COUNT) {
        CVSW_LOG(log::Level::ERROR, LOG_MODULE, "Invalid padding length - corrupt data source? %1",
                 std::uint32_t{padCount});
        throw std::runtime_error("Invalid padding length.");
    }
    finishStream();
    // Cannot go below zero, as at least one whole block of 32 bytes was read. The fill is cut off
    // here but was included in the digest.
    return got - padCount;
}

void DecryptDataSource::finishStream()
{
    finished_ = true;
    // The secret is hashed in after the plaintext, so the digest matches only for the same secret.
    // The comparison has to wait for the last block, when earlier chunks have already been handed
    // out.
    plaintextDigest_.update(secret_);
    if (plaintextDigest_.digest() != unmasked_plaintext_digest(header_))
        fail("Decrypted payload does not match its digest.", "Payload digest mis-matched.");
}

bool DecryptDataSource::endOfData() const
{
    // Both conditions are needed: the source may have ended while decrypted bytes still wait in
    // the kept block.
    return !source_ || (current_.usedUp() && source_->endOfData());
}

} // namespace cvsw::cvbv3
