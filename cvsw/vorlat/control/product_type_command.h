#pragma once

#include "cvsw/vorlat/control/command_ids.h"
#include "cvsw/vorlat/control/control_message.h"
#include "cvsw/vorlat/control/product_type_id.h"

#include <cstdint>

namespace cvsw::vorlat::control {

// The unit's product type and two words that are carried but read by nothing; INF only.
struct ProductTypeCommand : FieldCommand<ProductTypeCommand, command_id::PRODUCT_TYPE> {
    static constexpr char const* NAME = "Product Type";

    ProductTypeId productType = 0;
    std::uint16_t word2 = 0;
    std::uint16_t word3 = 0;

    template <typename Self, typename Visit> static void fields(Self& self, Mode mode, Visit&& visit) {
        if (mode == Mode::INF)
            visit(self.productType, self.word2, self.word3);
    }
};

inline void encodeProductTypeCommand(ProductTypeCommand const& command, EndianInserter& out) {
    encode_command(command, out);
}

} // namespace cvsw::vorlat::control
