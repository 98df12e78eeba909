/*
 * Implements entries that deliver themselves on destruction. Text streamed into a message gathers
 * in its stream; destructors then run from the most derived class down to LogEntry, so an event
 * closes its parenthesis, the message moves the stream into the entry's text, and the base hands
 * the finished entry to the formatters.
 */
#include "cvsw/logging/log_entry.h"

#include "cvsw/logging/formatter.h"

#include <string_view>
#include <utility>

namespace cvsw::logging {

namespace {
constexpr std::string_view PARAMETER_SEPARATOR = ", ";
}

LogEntry::LogEntry(Level level, int module, char const* file, int line, int depth, std::string text)
    : time_(std::time(nullptr))
    , level_(level)
    , module_(module)
    , file_(file)
    , line_(line)
    , depth_(depth)
    , text_(std::move(text))
{
}

// Clears the source's delivery flag, so a moved entry reaches the formatters once.
LogEntry::LogEntry(LogEntry&& other) noexcept
    : time_(other.time_)
    , level_(other.level_)
    , module_(other.module_)
    , file_(other.file_)
    , line_(other.line_)
    , depth_(other.depth_)
    , text_(std::move(other.text_))
    , toBeDelivered_(std::exchange(other.toBeDelivered_, false))
{
}

// A formatter that throws here ends the program: a destructor cannot report it anywhere.
LogEntry::~LogEntry()
{
    if (toBeDelivered_)
        detail::deliver_to_formatters(*this);
}

MessageLogEntry::~MessageLogEntry()
{
    setText(std::move(stream_).str());
}

EventLogEntry::EventLogEntry(int module, char const* file, int line, int depth, char const* name)
    : MessageLogEntry(Level::EVENT, module, file, line, depth)
{
    stream() << name << '(';
}

EventLogEntry::~EventLogEntry()
{
    // With parameters a and b the stream holds name("a", "b", and the trailing separator is cut
    // before the parenthesis closes; without parameters the result is name().
    auto text = std::move(stream()).str();
    if (text.ends_with(PARAMETER_SEPARATOR))
        text.resize(text.size() - PARAMETER_SEPARATOR.size());
    text += ')';
    stream().str(std::move(text));
}

EventLogEntry& EventLogEntry::parameteriseString(char const* text)
{
    auto& out = stream();
    out << '"';
    for (char const* p = text; *p; ++p) {
        if (*p == '"')
            out << '\\';
        out << *p;
    }
    out << '"' << PARAMETER_SEPARATOR;
    return *this;
}

} // namespace cvsw::logging
