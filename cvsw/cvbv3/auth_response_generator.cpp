/*
 * Answers a challenge from a fixed label and secret, so the same challenge gets the same response
 * every time.
 */
#include "cvsw/cvbv3/auth_response_generator.h"

#include "cvsw/security/sha256.h"

namespace cvsw::cvbv3 {

namespace {

// The span only borrows the string's storage, so the text must outlive it.
std::span<std::uint8_t const> bytes_of(std::string const& text)
{
    return {reinterpret_cast<std::uint8_t const*>(text.data()), text.size()};
}

} // namespace

FixedSecretAuthResponseGenerator::FixedSecretAuthResponseGenerator(std::string const& label,
                                                                   std::string const& secret)
    : label_(label)
    , secret_(secret)
{}

Response FixedSecretAuthResponseGenerator::getResponse(Challenge const& challenge)
{
    return security::Sha256::of({bytes_of(label_), challenge, bytes_of(secret_)});
}

} // namespace cvsw::cvbv3
