/*
 * Hands each log entry to the installed formatters; each formats it once and writes the same text
 * to its sinks. Installing, uninstalling and delivery share one list of plain pointers that owns
 * nothing.
 */
#include "cvsw/logging/formatter.h"

#include "cvsw/logging/library_messages.h"

#include <algorithm>
#include <vector>

namespace cvsw::logging {

namespace {
std::vector<Formatter*>& installed_formatters()
{
    static std::vector<Formatter*> formatters;
    return formatters;
}
} // namespace

Formatter::~Formatter()
{
    uninstall_formatter(this);
}

void Formatter::installSink(Sink* sink)
{
    // A sink held twice would get every text twice.
    if (std::ranges::find(sinks_, sink) != sinks_.end()) {
        detail::log_assertion_failure(Level::WARNING,
                                      "std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end()",
                                      "Attempt to add sink that has already been added");
        return;
    }
    sinks_.push_back(sink);
    if (auto const text = header())
        sink->write(*text);
}

bool Formatter::uninstallSink(Sink const* sink)
{
    auto const found = std::ranges::find(sinks_, sink);
    if (found == sinks_.end())
        return false;
    *found = sinks_.back();
    // Sinks A, B, C without A become C, B; the sink itself is not destroyed.
    sinks_.pop_back();
    return true;
}

void Formatter::sink(LogEntry const& entry)
{
    deliverToSinks(format(entry));
}

void Formatter::deliverToSinks(std::string const& text)
{
    for (auto* sink : sinks_)
        sink->write(text);
}

void install_formatter(Formatter* formatter)
{
    installed_formatters().push_back(formatter);
}

void uninstall_formatter(Formatter* formatter)
{
    // Does nothing for a formatter that was not installed, so the destructor can call it
    // unconditionally.
    std::erase(installed_formatters(), formatter);
}

namespace detail {
// By index: a formatter may log, or be uninstalled, while an entry is delivered.
void deliver_to_formatters(LogEntry const& entry)
{
    auto const& formatters = installed_formatters();
    // The size is read anew each round, so a formatter installed during delivery gets this entry
    // too.
    for (std::size_t i = 0; i < formatters.size(); ++i)
        formatters[i]->sink(entry);
}
} // namespace detail

} // namespace cvsw::logging
