#pragma once

#include "cvsw/v2/endian_extractor.h"
#include "cvsw/v2/endian_inserter.h"
#include "cvsw/vorlat/control/control_types.h"
#include "cvsw/vorlat/control/lpd_vector.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace cvsw::vorlat::control {

// Header byte (mode in bits 7-6, group in bits 5-0) and a big-endian command id.
inline constexpr std::size_t HEADER_SIZE = 3;
inline constexpr std::size_t ERROR_DATA_SIZE = 4;

constexpr Mode mode_of_header(std::uint8_t headerByte) {
    return static_cast<Mode>(headerByte >> 6);
}
constexpr Group group_of_header(std::uint8_t headerByte) {
    return static_cast<Group>(headerByte & 0x3F);
}
constexpr std::uint8_t header_byte(Mode mode, Group group) {
    return static_cast<std::uint8_t>((static_cast<unsigned>(mode) << 6) | group);
}

// What every command record shares. The error part is set only in an ERR record.
struct CommandRecord {
    Mode mode = Mode::GET;
    Group group = COMMAND_GROUP;
    std::uint16_t id = 0;
    ErrorCode errorCode = ErrorCode::NONE;
    Mode requestMode = Mode::ERR; // ERR here means none
    std::array<std::uint8_t, ERROR_DATA_SIZE> errorData{};

    // The mode whose body travels: the request mode for an ERR record.
    Mode effectiveMode() const { return mode == Mode::ERR ? requestMode : mode; }
};

// Base of a command class of group 2: fixes its id. A class with a body adds
//   void putBody(EndianInserter&, Mode effectiveMode) const;
//   void getBody(BigEndianByteExtractor&, Mode effectiveMode);
// writing or reading the fields that travel in that mode (none for a mode without a body).
template <std::uint16_t Id> struct Command : CommandRecord {
    static constexpr Group GROUP = COMMAND_GROUP;
    static constexpr std::uint16_t ID = Id;

    Command() { id = Id; }
};

// One field of a body: an integer of a wire width, a bool as one byte (any value but 0 reads as true,
// written as 0 or 1), a byte array element by element, or a length-prefixed vector.
template <WireInteger T> void put_field(EndianInserter& out, T value) {
    out.put(value);
}
template <WireInteger T> void get_field(BigEndianByteExtractor& in, T& value) {
    in.get(value);
}
inline void put_field(EndianInserter& out, bool value) {
    out.put(static_cast<std::uint8_t>(value ? 1 : 0));
}
inline void get_field(BigEndianByteExtractor& in, bool& value) {
    std::uint8_t byte = 0;
    in.get(byte);
    value = byte != 0;
}
template <std::size_t N> void put_field(EndianInserter& out, std::array<std::uint8_t, N> const& bytes) {
    for (std::uint8_t const byte : bytes)
        out.put(byte);
}
// Each element on its own, so that a short ERR body keeps the bytes that did arrive.
template <std::size_t N> void get_field(BigEndianByteExtractor& in, std::array<std::uint8_t, N>& bytes) {
    for (std::uint8_t& byte : bytes)
        in.get(byte);
}
template <typename T> void put_field(EndianInserter& out, LpdVector<T> const& vector) {
    vector.put(out);
}
template <typename T> void get_field(BigEndianByteExtractor& in, LpdVector<T>& vector) {
    vector.get(in);
}

// Base of a command class whose bodies are one list per mode of the fields that travel, in wire order:
//   template <typename Self, typename Visit> static void fields(Self& self, Mode mode, Visit&& visit);
// calls visit(self.a, self.b, ...) for a mode with a body and nothing otherwise.
template <typename Derived, std::uint16_t Id> struct FieldCommand : Command<Id> {
    void putBody(EndianInserter& out, Mode mode) const {
        Derived::fields(static_cast<Derived const&>(*this), mode,
                        [&out](auto const&... field) { (put_field(out, field), ...); });
    }
    void getBody(BigEndianByteExtractor& in, Mode mode) {
        Derived::fields(static_cast<Derived&>(*this), mode,
                        [&in](auto&... field) { (get_field(in, field), ...); });
    }
};

template <typename Cmd>
concept CommandWithBody = requires(Cmd& command, Cmd const& constCommand, EndianInserter& out,
                                   BigEndianByteExtractor& in, Mode mode) {
    constCommand.putBody(out, mode);
    command.getBody(in, mode);
};

// Header and, for ERR, the error part.
void put_record_header(CommandRecord const& record, EndianInserter& out);
// Reads the error part as far as the bytes go; true when all of it was read.
bool get_error_part(BigEndianByteExtractor& in, CommandRecord& record);

template <typename Cmd> void encode_command(Cmd const& command, EndianInserter& out) {
    put_record_header(command, out);
    if constexpr (CommandWithBody<Cmd>) {
        if (command.effectiveMode() != Mode::ERR)
            command.putBody(out, command.effectiveMode());
    }
}

// Decodes the part of a message behind its header. A GET, SET or INF message too short for its body
// gives null; an ERR message is always delivered, with what could be read. Extra bytes are ignored.
template <typename Cmd> std::unique_ptr<Cmd> decode_command(BigEndianByteExtractor& in, Mode mode) {
    auto command = std::make_unique<Cmd>();
    command->mode = mode;
    if (mode == Mode::ERR && !get_error_part(in, *command))
        return command;
    if constexpr (CommandWithBody<Cmd>) {
        if (command->effectiveMode() != Mode::ERR)
            command->getBody(in, command->effectiveMode());
    }
    if (mode != Mode::ERR && in.failed())
        return nullptr;
    return command;
}

} // namespace cvsw::vorlat::control
