#pragma once

#include "cvsw/vorlat/control/control_types.h"

#include <cstdint>

namespace cvsw::vorlat {

// Optional observer of a control centre, told of everything that goes wrong there. The centre never
// owns or deletes it.
class ControlListener {
public:
    virtual void handlerReplaced(control::Group group, std::uint16_t id) = 0;
    virtual void groupOutOfRange(control::Group group) = 0;
    virtual void unhandledMessage(control::Group group, std::uint16_t id) = 0;
    virtual void malformedMessage() = 0;

protected:
    ~ControlListener() = default;
};

} // namespace cvsw::vorlat
