/*
 * Turns typed commands into encoded messages and queues them on a control centre, which keeps them
 * until a connection carrying that centre is pumped.
 */
#pragma once

#include "cvsw/v2/endian_inserter.h"
#include "cvsw/vorlat/control/control_message.h"
#include "cvsw/vorlat/control_centre.h"

namespace fwup {

template <typename Cmd> cvsw::vorlat::ControlCentre::Message encoded_message(Cmd const& command) {
    // The inserter writes into this message, so it has to exist before the encoding and is
    // returned filled.
    cvsw::vorlat::ControlCentre::Message message;
    cvsw::EndianInserter out(message);
    cvsw::vorlat::control::encode_command(command, out);
    return message;
}

// A request of the given mode with no fields set.
template <typename Cmd> Cmd request_in(cvsw::vorlat::control::Mode mode) {
    Cmd command;
    command.mode = mode;
    return command;
}

template <typename Cmd> void queue_command(cvsw::vorlat::ControlCentre& centre, Cmd const& command) {
    centre.queueMessage(encoded_message(command));
}

} // namespace fwup
