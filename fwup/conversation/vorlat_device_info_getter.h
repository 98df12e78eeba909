#pragma once

#include <stdexcept>

namespace fwup {

// What every device-information getter offers besides its own start. Getters live as members of
// their owners and are never deleted through this interface.
class IVorlatDeviceInfoGetter {
public:
    // Ends a running read; a read waiting for the device ends in its failure callback.
    virtual void cancel() = 0;

protected:
    ~IVorlatDeviceInfoGetter() = default;
};

// A getter's start takes a result and a failure callback; both must be callable.
template <typename... Handlers> void require_handler_functors(Handlers const&... handlers) {
    if (!(static_cast<bool>(handlers) && ...))
        throw std::invalid_argument("Handler functors can not be null");
}

} // namespace fwup
