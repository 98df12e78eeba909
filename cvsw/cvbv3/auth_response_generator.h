#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace cvsw::cvbv3 {

using Challenge = std::array<std::uint8_t, 32>;
using Response = std::array<std::uint8_t, 32>;

// Answers the challenge of an encrypted payload's crypto header.
class AuthResponseGenerator {
public:
    virtual Response getResponse(Challenge const& challenge) = 0;
    virtual ~AuthResponseGenerator() = default;
};

// SHA-256 of the label, the challenge and the secret, joined without separators.
class FixedSecretAuthResponseGenerator : public AuthResponseGenerator {
public:
    FixedSecretAuthResponseGenerator(std::string const& label, std::string const& secret);
    Response getResponse(Challenge const& challenge) override;

private:
    std::string label_;
    std::string secret_;
};

} // namespace cvsw::cvbv3
