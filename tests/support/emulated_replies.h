#pragma once

#include "cvsw/v2/byte_order.h"
#include "cvsw/v2/endian_extractor.h"
#include "cvsw/v2/endian_inserter.h"
#include "cvsw/vorlat/control/control_message.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// How the emulated units read requests and build their replies, shared by their command tables.
namespace cvu::test::emulated {

using namespace cvsw::vorlat::control;
using Bytes = std::vector<std::uint8_t>;

inline Bytes encoded(CommandRecord const& header)
{
    Bytes bytes;
    cvsw::EndianInserter out(bytes);
    put_record_header(header, out);
    return bytes;
}

template <typename Cmd> Bytes encoded(Cmd const& command)
{
    Bytes bytes;
    cvsw::EndianInserter out(bytes);
    encode_command(command, out);
    return bytes;
}

inline Bytes error_reply(Bytes const& request, ErrorCode code)
{
    CommandRecord reply;
    reply.mode = Mode::ERR;
    reply.id = cvsw::v2::load_big_endian<std::uint16_t>(request.data() + 1);
    reply.errorCode = code;
    reply.requestMode = mode_of_header(request[0]);
    return encoded(reply);
}

template <typename Cmd> Cmd inf_reply()
{
    Cmd reply;
    reply.mode = Mode::INF;
    return reply;
}

// A command the pod takes in one mode: respond gets the decoded request and gives the reply. A request
// too short for its body is refused with LENGTH, one in another mode with UNSUPPORTED_OPERATION.
template <typename Cmd> auto accepting(Mode accepted, std::function<Bytes(Cmd const&, Bytes const&)> respond)
{
    return [accepted, respond](Bytes const& request) -> std::optional<Bytes> {
        cvsw::BigEndianByteExtractor in(request.data() + HEADER_SIZE, request.size() - HEADER_SIZE);
        auto const decoded = decode_command<Cmd>(in, mode_of_header(request[0]));
        if (!decoded)
            return error_reply(request, ErrorCode::LENGTH);
        if (decoded->mode != accepted)
            return error_reply(request, ErrorCode::UNSUPPORTED_OPERATION);
        return respond(*decoded, request);
    };
}

// A read-only value: a GET is answered in INF with the fields fill sets.
template <typename Cmd> auto read_only(std::function<void(Cmd&)> fill)
{
    return accepting<Cmd>(Mode::GET, [fill](Cmd const&, Bytes const&) {
        auto reply = inf_reply<Cmd>();
        fill(reply);
        return encoded(reply);
    });
}

// Counts one answer off a not-ready budget; true while the value is still not ready.
inline bool still_not_ready(unsigned& answersLeft)
{
    if (answersLeft == 0)
        return false;
    --answersLeft;
    return true;
}

// A command the unit takes in several modes: respond gets the decoded request, whatever its mode. A
// request too short for its body is refused with LENGTH.
template <typename Cmd> auto answering(std::function<std::optional<Bytes>(Cmd const&, Bytes const&)> respond)
{
    return [respond](Bytes const& request) -> std::optional<Bytes> {
        cvsw::BigEndianByteExtractor in(request.data() + HEADER_SIZE, request.size() - HEADER_SIZE);
        auto const decoded = decode_command<Cmd>(in, mode_of_header(request[0]));
        if (!decoded)
            return error_reply(request, ErrorCode::LENGTH);
        return respond(*decoded, request);
    };
}

} // namespace cvu::test::emulated
