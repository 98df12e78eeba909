#pragma once

#include <QDebug>

#include <exception>

namespace fwup {

// Callbacks and factories are the owners' code; what they throw stops here, in the event loop.
template <typename Function> void guarded(char const* where, Function&& function)
{
    try {
        function();
    } catch (std::exception const& error) {
        qWarning() << "Exception in" << where << ":" << error.what();
    }
}

} // namespace fwup
