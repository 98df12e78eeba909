#pragma once

#include "cvsw/vorlat/codec.h"
#include "cvsw/vorlat/seven_e_demarcated_codec.h"

#include <cstdint>
#include <vector>
#include <memory>
#include <span>
#include <type_traits>

namespace fwup {

// Which frame codec the devices with these USB product ids speak.
struct CodecChoice {
    std::vector<std::uint16_t> productIds;
    std::unique_ptr<cvsw::vorlat::Codec> (*make)();
};

// The largest payload the 0x7E-demarcated devices of this system send.
inline constexpr std::uint16_t SEVEN_E_LARGEST_PAYLOAD = 256;

template <typename CodecType>
std::unique_ptr<cvsw::vorlat::Codec> make_codec()
{
    if constexpr (std::is_same_v<CodecType, cvsw::vorlat::SevenEDemarcatedCodec>)
        return std::make_unique<CodecType>(SEVEN_E_LARGEST_PAYLOAD);
    else
        return std::make_unique<CodecType>();
}

// A new codec in its initial state, or null for a product id the table does not list.
std::unique_ptr<cvsw::vorlat::Codec> make_codec_for_product(std::span<CodecChoice const> table,
                                                            std::uint16_t productId);

} // namespace fwup
