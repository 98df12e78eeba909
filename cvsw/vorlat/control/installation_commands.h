#pragma once

#include "cvsw/vorlat/control/command_ids.h"
#include "cvsw/vorlat/control/control_message.h"

#include <cstdint>

namespace cvsw::vorlat::control {

// GET asks whether an upgrade is allowed now; SET shows (true) or removes the upgrade screen.
struct IndicateFirmwareUpgradeCommand
    : FieldCommand<IndicateFirmwareUpgradeCommand, command_id::INDICATE_FIRMWARE_UPGRADE> {
    static constexpr char const* NAME = "Indicate Firmware Upgrade";

    bool indicate = false;
    bool upgradeAllowed = false;
    bool upgradeIndicated = false;

    template <typename Self, typename Visit> static void fields(Self& self, Mode mode, Visit&& visit) {
        if (mode == Mode::SET)
            visit(self.indicate);
        else if (mode == Mode::INF)
            visit(self.indicate, self.upgradeAllowed, self.upgradeIndicated);
    }
};

// A firmware version in its field order.
struct RecordVersion {
    std::uint8_t major = 0;
    std::uint8_t minor = 0;
    std::uint8_t patch = 0;

    friend bool operator==(RecordVersion const&, RecordVersion const&) = default;
};

// GET asks whether the unit can store its user-settings record for a firmware version, SET starts the
// store; INF tells whether it can and how the store stands.
struct StoreUserSettingsRecordCommand
    : FieldCommand<StoreUserSettingsRecordCommand, command_id::STORE_USER_SETTINGS_RECORD> {
    static constexpr char const* NAME = "Store User Settings Record";

    enum Status : std::uint8_t {
        IDLE = 0,
        STORING = 1,
        STORED = 2,
        // 3 to 5: the store failed.
        FIRST_FAILURE = 3,
        LAST_FAILURE = 5,
    };

    RecordVersion version;
    bool supported = false;
    std::uint8_t status = IDLE;

    template <typename Self, typename Visit> static void fields(Self& self, Mode mode, Visit&& visit) {
        if (mode == Mode::GET || mode == Mode::SET)
            visit(self.version.major, self.version.minor, self.version.patch);
        else if (mode == Mode::INF)
            visit(self.version.major, self.version.minor, self.version.patch, self.supported, self.status);
    }
};

inline void encodeIndicateFirmwareUpgradeCommand(IndicateFirmwareUpgradeCommand const& command,
                                                 EndianInserter& out) {
    encode_command(command, out);
}
inline void encodeStoreUserSettingsRecordCommand(StoreUserSettingsRecordCommand const& command,
                                                 EndianInserter& out) {
    encode_command(command, out);
}

} // namespace cvsw::vorlat::control
