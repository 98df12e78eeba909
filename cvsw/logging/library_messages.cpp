/*
 * Sends the framework's own messages along the normal delivery path: the switches are asked first,
 * and only a permitted message becomes a log entry at depth 0, whose destruction hands it to the
 * formatters.
 */
#include "cvsw/logging/library_messages.h"

#include "cvsw/logging/log_entry.h"
#include "cvsw/logging/switches.h"

namespace cvsw::logging::detail {

namespace {

bool library_may_log(Level level, std::source_location const& where)
{
    return is_enabled(level, library_module_id(), where.file_name());
}

void deliver(Level level, std::source_location const& where, std::string text)
{
    // The unnamed temporary dies at the end of this statement, and its destructor does the
    // delivery.
    LogEntry{level, library_module_id(), where.file_name(), static_cast<int>(where.line()),
             0,     std::move(text)};
}

} // namespace

int library_module_id()
{
    static int const id = module_id("logging");
    return id;
}

void log_library_message(Level level, std::string text, std::source_location where)
{
    if (library_may_log(level, where))
        deliver(level, where, std::move(text));
}

void log_assertion_failure(Level level, char const* condition, char const* message,
                           std::source_location where)
{
    if (library_may_log(level, where))
        deliver(level, where, std::string("ASSERTION FAILURE(") + condition + ") " + message);
}

} // namespace cvsw::logging::detail
