/*
 * Finds the codec for a USB product id; when several rows list the same id, the first one in the
 * table decides.
 */
#include "fwup/connection/codec_table.h"

#include <algorithm>

namespace fwup {

std::unique_ptr<cvsw::vorlat::Codec> make_codec_for_product(std::span<CodecChoice const> table,
                                                            std::uint16_t productId)
{
    for (auto const& choice : table)
        if (std::ranges::find(choice.productIds, productId) != choice.productIds.end())
            return choice.make();
    return nullptr;
}

} // namespace fwup
