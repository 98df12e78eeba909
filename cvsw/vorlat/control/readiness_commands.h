#pragma once

#include "cvsw/vorlat/control/command_ids.h"
#include "cvsw/vorlat/control/control_message.h"

#include <cstdint>

// Values a unit reports only once it has worked them out; sent bare as GET, answered in INF.
namespace cvsw::vorlat::control {

struct ProductModelCommand : FieldCommand<ProductModelCommand, command_id::PRODUCT_MODEL> {
    static constexpr char const* NAME = "Product Model";
    static constexpr std::uint8_t NOT_YET_KNOWN = 0;
    static constexpr std::uint8_t NO_VALID_MODEL = 255;

    std::uint8_t productModel = 0;

    template <typename Self, typename Visit> static void fields(Self& self, Mode mode, Visit&& visit) {
        if (mode == Mode::INF)
            visit(self.productModel);
    }
};

// One bit per upgradeable component: every component is valid when validFlags equals validMask.
struct UpgradeableComponentValidityCommand
    : FieldCommand<UpgradeableComponentValidityCommand, command_id::UPGRADEABLE_COMPONENT_VALIDITY> {
    static constexpr char const* NAME = "Upgradeable Component Validity";

    bool complete = false;
    std::uint32_t validFlags = 0;
    std::uint32_t validMask = 0;

    template <typename Self, typename Visit> static void fields(Self& self, Mode mode, Visit&& visit) {
        if (mode == Mode::INF)
            visit(self.complete, self.validFlags, self.validMask);
    }
};

inline void encodeProductModelCommand(ProductModelCommand const& command, EndianInserter& out) {
    encode_command(command, out);
}
inline void encodeUpgradeableComponentValidityCommand(UpgradeableComponentValidityCommand const& command,
                                                      EndianInserter& out) {
    encode_command(command, out);
}

} // namespace cvsw::vorlat::control
