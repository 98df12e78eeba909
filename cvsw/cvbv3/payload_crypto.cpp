#include "cvsw/cvbv3/payload_crypto.h"

#include "cvsw/log/log.h"
#include "cvsw/security/sha256.h"

#include <stdexcept>

namespace cvsw::cvbv3::payload_crypto {

using security::Sha256;

Challenge challenge_for(Header const& header)
{
    return Sha256::of({std::span(header.data(), CHALLENGE_INPUT_LENGTH)});
}

Block response_digest(Response const& response, Secret const& secret)
{
    return Sha256::of({response, secret});
}

Block initial_counter(Header const& header, Response const& response, Secret const& secret)
{
    return Sha256::of({header, response, secret});
}

Block unmasked_plaintext_digest(Header const& header)
{
    Block digest;
    for (std::size_t i = 0; i < digest.size(); ++i)
        digest[i] = header[MASKED_DIGEST_OFFSET + i] ^ header[RANDOM_OFFSET + i];
    return digest;
}

void increment_counter(Block& counter)
{
    for (auto& byte : counter)
        if (++byte != 0)
            return;
}

void Keystream::apply(Block& block)
{
    auto const key = Sha256::of({counter_});
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] ^= key[i];
    increment_counter(counter_);
}

bool GeneratorSlot::registerGenerator(std::shared_ptr<AuthResponseGenerator> const& generator)
{
    if (generator_) {
        CVSW_LOG(log::Level::ERROR, logModule_, "AuthResponseGenerator already registered.");
        return false;
    }
    generator_ = generator;
    return true;
}

bool GeneratorSlot::deregisterGenerator(std::shared_ptr<AuthResponseGenerator> const& generator)
{
    if (generator_ != generator) {
        CVSW_LOG(log::Level::ERROR, logModule_, "AuthResponseGenerator mis-match");
        return false;
    }
    generator_.reset();
    return true;
}

Response GeneratorSlot::respond(Challenge const& challenge) const
{
    if (!generator_) {
        CVSW_LOG(log::Level::ERROR, logModule_, "No response generator present.");
        throw std::runtime_error("No ResponseGenerator present.");
    }
    return generator_->getResponse(challenge);
}

} // namespace cvsw::cvbv3::payload_crypto

namespace cvsw::cvbv3 {

KeyedDataSource::KeyedDataSource(std::shared_ptr<CvbBlock::DataSource> source, std::uint16_t logModule)
    : source_(std::move(source))
    , generator_(logModule)
{}

CvbBlock::DataSource& KeyedDataSource::requireSource() const
{
    if (!source_)
        throw std::runtime_error("No input source configured.");
    return *source_;
}

} // namespace cvsw::cvbv3
