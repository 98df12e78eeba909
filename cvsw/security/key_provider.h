#pragma once

#include <array>
#include <cstddef>

namespace cvsw::security {

// Hands out keys of `KeyLength` bytes by id.
template <std::size_t KeyLength, typename KeyId>
class IKeyProvider {
public:
    virtual bool isOperational() const = 0;
    virtual std::array<unsigned char, KeyLength> getKey(KeyId id) const = 0;

protected:
    ~IKeyProvider() = default;
};

} // namespace cvsw::security
