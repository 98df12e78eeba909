#pragma once

#include "cvsw/vorlat/control/command_ids.h"
#include "cvsw/vorlat/control/control_message.h"

#include <cstdint>

namespace cvsw::vorlat::control {

// The unit's feature-unlock flags and the mask of the flags that count; sent bare as GET, answered in INF.
struct FeatureUnlocksCommand : FieldCommand<FeatureUnlocksCommand, command_id::FEATURE_UNLOCKS> {
    static constexpr char const* NAME = "Feature Unlocks";

    std::uint32_t unlockFlags = 0;
    std::uint32_t unlockMask = 0;

    template <typename Self, typename Visit> static void fields(Self& self, Mode mode, Visit&& visit) {
        if (mode == Mode::INF)
            visit(self.unlockFlags, self.unlockMask);
    }
};

inline void encodeFeatureUnlocksCommand(FeatureUnlocksCommand const& command, EndianInserter& out) {
    encode_command(command, out);
}

} // namespace cvsw::vorlat::control
