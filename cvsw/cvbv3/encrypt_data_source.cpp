/*
 * Streams a crypto header followed by cipher blocks, made from a plaintext source that is read
 * twice. Starting runs through the plaintext once to get its digest and its padded final block,
 * rewinds the source and fills the header; reading then hands out the header and encrypts block by
 * block on the second pass. The source must therefore deliver the same bytes both times, and a
 * response generator must be registered before the start.
 */
#include "cvsw/cvbv3/encrypt_data_source.h"

#include "cvsw/log/log.h"
#include "cvsw/security/sha256.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace cvsw::cvbv3 {

using namespace payload_crypto;

namespace {

void system_random_bytes(std::uint8_t* buffer, std::size_t length)
{
    std::ifstream device("/dev/urandom", std::ios::binary);
    if (!device.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(length)))
        throw std::runtime_error("Unable to read random bytes.");
}

} // namespace

EncryptDataSource::EncryptDataSource(std::shared_ptr<CvbBlock::DataSource> source, RandomSource random)
    : KeyedDataSource(std::move(source), LOG_MODULE)
    , random_(random ? std::move(random) : RandomSource(system_random_bytes))
{}

void EncryptDataSource::beginReadData()
{
    // The first RANDOM_LENGTH bytes go into the header; the rest fill the final block wherever no
    // plaintext or padding count lands.
    std::array<std::uint8_t, RANDOM_LENGTH + BLOCK_LENGTH> randomBytes;
    random_(randomBytes.data(), randomBytes.size());
    auto const randomFill = randomBytes.begin() + RANDOM_LENGTH;
    std::copy(randomFill, randomBytes.end(), finalBlock_.begin());
    requireSource().beginReadData();
    security::Sha256 digest;
    Block piece;
    std::uint32_t got;
    // Stops at the first short piece, which may be empty: 70 bytes give two full pieces and 6
    // bytes, so the padding count is 26; 64 bytes give an empty last piece and a count of 32.
    while ((got = readPlaintextPiece(piece)) == BLOCK_LENGTH)
        digest.update(piece);
    std::copy_n(piece.begin(), got, finalBlock_.begin());
    finalBlock_[BLOCK_LENGTH - 1] = static_cast<std::uint8_t>(BLOCK_LENGTH - got);
    digest.update(finalBlock_);
    source_->endReadData();
    source_->beginReadData();
    digest.update(secret_);
    auto const plaintextDigest = digest.digest();

    for (std::size_t i = 0; i < BLOCK_LENGTH; ++i)
        header_[MASKED_DIGEST_OFFSET + i] = randomBytes[i] ^ plaintextDigest[i];
    std::copy_n(randomBytes.begin(), RANDOM_LENGTH, header_.begin() + RANDOM_OFFSET);
    auto const response = generator_.respond(challenge_for(header_));
    auto const responseDigest = response_digest(response, secret_);
    std::copy(responseDigest.begin(), responseDigest.end(), header_.begin() + RESPONSE_DIGEST_OFFSET);
    // The initial counter hashes the whole header, so the response digest must be stored before
    // this.
    keystream_.start(initial_counter(header_, response, secret_));

    outputPosition_ = 0;
    finalBlockTaken_ = false;
    current_.moveTo(BLOCK_LENGTH);
}

std::uint32_t EncryptDataSource::readPlaintextPiece(Block& piece)
{
    auto const got = CvbBlock::read_n_bytes_from_data_source(source_, piece.data(), BLOCK_LENGTH,
                                                             CvbBlock::MAX_ZERO_READS);
    if (got < BLOCK_LENGTH && !source_->endOfData())
        throw std::runtime_error("Problem reading data from the input source.");
    return got;
}

std::uint32_t EncryptDataSource::readChunk(std::uint8_t* buffer, std::uint32_t count)
{
    // A read does not cross from the header into the blocks: it gets at most the rest of the
    // header, and the next read goes on with cipher data.
    if (outputPosition_ < HEADER_LENGTH) {
        auto const taken = std::min<std::uint32_t>(count, HEADER_LENGTH - outputPosition_);
        std::copy_n(header_.begin() + outputPosition_, taken, buffer);
        outputPosition_ += taken;
        return taken;
    }
    return current_.deliver(buffer, count, [this] { return encryptNextBlock(); });
}

bool EncryptDataSource::encryptNextBlock()
{
    if (finalBlockTaken_ || !source_)
        return false;
    auto& block = current_.block();
    auto const got = readPlaintextPiece(block);
    if (got < BLOCK_LENGTH) {
        // The second pass must end on the same remainder as the first: a padding byte of 26 means
        // 6 bytes are expected. Another remainder shows that the source changed after its digest
        // went into the header.
        auto const expected = BLOCK_LENGTH - finalBlock_[BLOCK_LENGTH - 1];
        if (got != expected) {
            CVSW_LOG(log::Level::ERROR, LOG_MODULE, "Initialised padding length: %1 vs expected: %2",
                     std::uint32_t{finalBlock_[BLOCK_LENGTH - 1]},
                     static_cast<std::uint32_t>(BLOCK_LENGTH - got));
            throw std::runtime_error("Padding byte count mismatch.");
        }
        block = finalBlock_;
        finalBlockTaken_ = true;
    }
    outputPosition_ += BLOCK_LENGTH;
    keystream_.apply(block);
    current_.moveTo(0);
    return true;
}

} // namespace cvsw::cvbv3
