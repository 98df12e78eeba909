/*
 * Defines the identity commands as field lists that FieldCommand walks for both directions, so one
 * list fixes the wire order of writing and reading. encode_command writes the header and then the
 * listed fields; decode_command reads them back and gives null when an INF is too short.
 */
#pragma once

#include "cvsw/vorlat/control/command_ids.h"
#include "cvsw/vorlat/control/control_message.h"

#include <array>
#include <cstdint>

// The commands that tell who a unit is. Each is sent bare as GET and carries its value in INF.
namespace cvsw::vorlat::control {

// The struct names itself as the first template argument so that the base can call its fields
// function without virtual dispatch.
struct SoftwareVersionCommand : FieldCommand<SoftwareVersionCommand, command_id::SOFTWARE_VERSION> {
    static constexpr char const* NAME = "Software Version";

    std::uint8_t major = 0;
    std::uint8_t minor = 0;
    std::uint8_t patch = 0;
    std::uint16_t build = 0; // carried, given no meaning

    // Self is const when putBody calls and mutable when getBody calls, so the same list serves
    // both.
    template <typename Self, typename Visit> static void fields(Self& self, Mode mode, Visit&& visit) {
        // Without a visit no body bytes are written or expected. An INF of version 1.2.3 build 4
        // is 82 00 03 01 02 03 00 04.
        if (mode == Mode::INF)
            visit(self.major, self.minor, self.patch, self.build);
    }
};

struct HardwareVersionCommand : FieldCommand<HardwareVersionCommand, command_id::HARDWARE_VERSION> {
    static constexpr char const* NAME = "Hardware Version";

    std::uint8_t hardwareVersion = 0;

    template <typename Self, typename Visit> static void fields(Self& self, Mode mode, Visit&& visit) {
        if (mode == Mode::INF)
            visit(self.hardwareVersion);
    }
};

struct UserVerificationCodeCommand
    : FieldCommand<UserVerificationCodeCommand, command_id::USER_VERIFICATION_CODE> {
    static constexpr char const* NAME = "User Verification Code";

    std::uint32_t userVerificationCode = 0;

    template <typename Self, typename Visit> static void fields(Self& self, Mode mode, Visit&& visit) {
        if (mode == Mode::INF)
            visit(self.userVerificationCode);
    }
};

// Also the length on the wire: the array has no length prefix, so an INF takes 3 + 16 = 19 bytes.
inline constexpr std::size_t SERIAL_NUMBER_SIZE = 16;

struct SerialNumberCommand : FieldCommand<SerialNumberCommand, command_id::SERIAL_NUMBER> {
    static constexpr char const* NAME = "Serial Number";

    std::array<std::uint8_t, SERIAL_NUMBER_SIZE> serialNumber{};

    template <typename Self, typename Visit> static void fields(Self& self, Mode mode, Visit&& visit) {
        if (mode == Mode::INF)
            visit(self.serialNumber);
    }
};

// The encoders from here on only fix the command type; the record's mode decides whether a body
// follows the header.
inline void encodeSoftwareVersionCommand(SoftwareVersionCommand const& command, EndianInserter& out) {
    encode_command(command, out);
}
inline void encodeHardwareVersionCommand(HardwareVersionCommand const& command, EndianInserter& out) {
    encode_command(command, out);
}
inline void encodeUserVerificationCodeCommand(UserVerificationCodeCommand const& command,
                                              EndianInserter& out) {
    encode_command(command, out);
}
inline void encodeSerialNumberCommand(SerialNumberCommand const& command, EndianInserter& out) {
    encode_command(command, out);
}

} // namespace cvsw::vorlat::control
