#pragma once

#include "cvsw/logging/sink.h"

#include <mutex>

namespace cvsw::logging {

// Writes each text as one line to standard output; lines from different threads never interleave.
class ConsoleSink : public Sink {
public:
    std::string name() const override { return "console"; }
    void write(std::string const& text) override;

private:
    std::mutex mutex_;
};

} // namespace cvsw::logging
