/*
 * Prints and flushes each line under one lock, so concurrent writes stay whole.
 */
#include "cvsw/logging/console_sink.h"

#include <iostream>

namespace cvsw::logging {

void ConsoleSink::write(std::string const& text)
{
    std::lock_guard const lock(mutex_);
    std::cout << text << '\n' << std::flush;
}

} // namespace cvsw::logging
