/*
 * Writes and reads what commands share on the wire, ahead of the body. encode_command and
 * decode_command call these functions first, then handle the fields of the effective mode.
 */
#include "cvsw/vorlat/control/control_message.h"

namespace cvsw::vorlat::control {

void put_record_header(CommandRecord const& record, EndianInserter& out) {
    out.put(header_byte(record.mode, record.group));
    out.put(record.id);
    if (record.mode != Mode::ERR)
        return;
    // For a SET that failed, the header byte is 0xC2 and requestMode is 1, so the SET body follows
    // errorData.
    out.put(static_cast<std::uint8_t>(record.errorCode));
    out.put(static_cast<std::uint8_t>(record.requestMode));
    out.putBytes(record.errorData.data(), record.errorData.size());
}

bool get_error_part(BigEndianByteExtractor& in, CommandRecord& record) {
    // A field that is not there keeps its default, and so do all after it.
    std::uint8_t code = 0;
    std::uint8_t requestMode = 0;
    if (in.get(code))
        record.errorCode = static_cast<ErrorCode>(code);
    if (in.get(requestMode))
        record.requestMode = static_cast<Mode>(requestMode);
    in.getBytes(record.errorData.data(), record.errorData.size());
    // On false, decode_command returns the record without trying to read a body.
    return !in.failed();
}

} // namespace cvsw::vorlat::control
