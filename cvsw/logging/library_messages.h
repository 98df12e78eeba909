#pragma once

#include "cvsw/logging/level.h"

#include <source_location>
#include <string>

// The framework's own messages: entries of the "logging" module, built only when that module may log.
namespace cvsw::logging::detail {

int library_module_id();

void log_library_message(Level level, std::string text,
                         std::source_location where = std::source_location::current());

// "ASSERTION FAILURE(condition) message"; it reports and never stops the program.
void log_assertion_failure(Level level, char const* condition, char const* message,
                           std::source_location where = std::source_location::current());

} // namespace cvsw::logging::detail
