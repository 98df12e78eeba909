#pragma once

#include "cvsw/logging/log_entry.h"
#include "cvsw/logging/sink.h"

#include <deque>
#include <optional>
#include <string>

namespace cvsw::logging {

// Turns entries into text for its sinks. Sinks are not owned; a destroyed formatter uninstalls itself.
class Formatter {
public:
    Formatter() = default;
    Formatter(Formatter const&) = delete;
    Formatter& operator=(Formatter const&) = delete;
    virtual ~Formatter();

    virtual std::string name() const = 0;
    virtual std::string format(LogEntry const& entry) const = 0;
    // Written to each sink as it is installed.
    virtual std::optional<std::string> header() const { return std::nullopt; }

    void installSink(Sink* sink);
    // Moves the last sink into the removed one's place.
    bool uninstallSink(Sink const* sink);
    void sink(LogEntry const& entry);
    void deliverToSinks(std::string const& text);
    std::size_t sinkCount() const { return sinks_.size(); }

private:
    std::deque<Sink*> sinks_;
};

// Every entry goes to each installed formatter in order of installation; one may be installed twice.
void install_formatter(Formatter* formatter);
// Removes every occurrence.
void uninstall_formatter(Formatter* formatter);

namespace detail {
void deliver_to_formatters(LogEntry const& entry);
}

} // namespace cvsw::logging
