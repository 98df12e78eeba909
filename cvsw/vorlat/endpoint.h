#pragma once

#include "cvsw/vorlat/buffer.h"
#include "cvsw/vorlat/notifier.h"

namespace cvsw::vorlat {

// Moves bytes over a transport.
class Endpoint {
public:
    virtual ~Endpoint() = default;
    // Sends some or all of the outbound bytes and consumes what was sent.
    virtual void write(Notifier& notifier, Buffer& outbound) = 0;
    // Appends whatever the transport has; never blocks.
    virtual void read(Notifier& notifier, Buffer& inbound) = 0;
    // False once the transport is gone: nothing will pass again through this endpoint.
    virtual bool isOpen() const = 0;
};

} // namespace cvsw::vorlat
