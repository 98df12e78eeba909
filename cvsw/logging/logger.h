#pragma once

#include "cvsw/logging/log_entry.h"

namespace cvsw::logging {

// A scoped logger for one function: its first message is preceded by an INFO entry naming the function,
// and loggers alive inside it get growing depths (0 for the outermost).
class Logger {
public:
    Logger(char const* file, int line, int module, char const* function);
    Logger(Logger const&) = delete;
    Logger& operator=(Logger const&) = delete;
    ~Logger();

    MessageLogEntry debug(int line) { return prepareEntry(Level::DEBUG, line); }
    MessageLogEntry info(int line) { return prepareEntry(Level::INFORMATION, line); }
    MessageLogEntry success(int line) { return prepareEntry(Level::SUCCESS, line); }
    MessageLogEntry warning(int line) { return prepareEntry(Level::WARNING, line); }
    MessageLogEntry error(int line) { return prepareEntry(Level::ERROR, line); }
    MessageLogEntry failure(int line) { return prepareEntry(Level::FAILURE, line); }

    MessageLogEntry prepareEntry(Level level, int line);

private:
    static int totalLogDepth_;

    bool functionEntryEmitted_ = false;
    int depth_;
    char const* file_;
    int line_;
    int module_;
    char const* function_;
};

} // namespace cvsw::logging
