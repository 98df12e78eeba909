#pragma once

#include "cvsw/vorlat/control/command_ids.h"
#include "cvsw/vorlat/control/control_message.h"
#include "cvsw/vorlat/control/lpd_vector.h"
#include "cvsw/vorlat/control/user_role.h"

#include <cstdint>

// The challenge/response login of a unit's users, and their logout.
namespace cvsw::vorlat::control {

// Found by argument-dependent lookup from the field lists below.
inline void put_field(EndianInserter& out, UserRole role) {
    out.put(static_cast<std::uint8_t>(role));
}
inline void get_field(BigEndianByteExtractor& in, UserRole& role) {
    std::uint8_t byte = 0;
    in.get(byte);
    role = static_cast<UserRole>(byte);
}

// The one hash algorithm of the login commands.
inline constexpr std::uint8_t HASH_ALGORITHM_SHA256 = 1;

// Which users are logged in, and the unit's hash algorithm; sent bare as GET, answered in INF.
struct UserLoginStatusCommand : FieldCommand<UserLoginStatusCommand, command_id::USER_LOGIN_STATUS> {
    static constexpr char const* NAME = "User Login Status";

    std::uint8_t hashAlgorithm = 0;
    std::uint8_t loggedInUsers = 0;
    std::uint8_t reserved = 0; // carried, given no meaning

    template <typename Self, typename Visit> static void fields(Self& self, Mode mode, Visit&& visit) {
        if (mode == Mode::INF)
            visit(self.hashAlgorithm, self.loggedInUsers, self.reserved);
    }
};

// GET asks for a session with a hash algorithm; INF hands out its id and the session data.
template <typename Data>
struct UserLoginSessionCommand : FieldCommand<UserLoginSessionCommand<Data>, command_id::USER_LOGIN_SESSION> {
    static constexpr char const* NAME = "User Login Session";

    std::uint8_t hashAlgorithm = 0;
    std::uint8_t sessionId = 0;
    Data sessionData;

    template <typename Self, typename Visit> static void fields(Self& self, Mode mode, Visit&& visit) {
        if (mode == Mode::GET)
            visit(self.hashAlgorithm);
        else if (mode == Mode::INF)
            visit(self.hashAlgorithm, self.sessionId, self.sessionData);
    }
};

// SET logs a user in with the response to a session; INF confirms it.
template <typename Data>
struct UserLoginCommand : FieldCommand<UserLoginCommand<Data>, command_id::USER_LOGIN> {
    static constexpr char const* NAME = "User Login";

    std::uint8_t sessionId = 0;
    UserRole user = UserRole::ANONYMOUS;
    Data response;

    template <typename Self, typename Visit> static void fields(Self& self, Mode mode, Visit&& visit) {
        if (mode == Mode::SET || mode == Mode::INF)
            visit(self.sessionId, self.user, self.response);
    }
};

// SET logs the users of a mask out; INF confirms with two bytes given no meaning.
struct UserLogoutCommand : FieldCommand<UserLogoutCommand, command_id::USER_LOGOUT> {
    static constexpr char const* NAME = "User Logout";

    std::uint8_t users = 0;
    std::uint8_t reserved = 0;

    template <typename Self, typename Visit> static void fields(Self& self, Mode mode, Visit&& visit) {
        if (mode == Mode::SET)
            visit(self.users);
        else if (mode == Mode::INF)
            visit(self.users, self.reserved);
    }
};

using ByteLoginSessionCommand = UserLoginSessionCommand<LpdVector<unsigned char>>;
using ByteLoginCommand = UserLoginCommand<LpdVector<unsigned char>>;

inline void encodeUserLoginStatusCommand(UserLoginStatusCommand const& command, EndianInserter& out) {
    encode_command(command, out);
}
template <typename Data>
void encodeUserLoginSessionCommand(UserLoginSessionCommand<Data> const& command, EndianInserter& out) {
    encode_command(command, out);
}
template <typename Data>
void encodeUserLoginCommand(UserLoginCommand<Data> const& command, EndianInserter& out) {
    encode_command(command, out);
}
inline void encodeUserLogoutCommand(UserLogoutCommand const& command, EndianInserter& out) {
    encode_command(command, out);
}

} // namespace cvsw::vorlat::control
