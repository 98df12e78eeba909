/*
 * Counts nested loggers in a shared static depth and creates their entries, announcing the
 * function before its first message.
 */
#include "cvsw/logging/logger.h"

namespace cvsw::logging {

namespace {
class FunctionLogEntry : public LogEntry {
public:
    FunctionLogEntry(int module, char const* file, int line, int depth, char const* function)
        : LogEntry(Level::INFORMATION, module, file, line, depth, function)
    {
    }
};
} // namespace

// Starts at -1 so that the pre-increment gives the outermost logger depth 0.
int Logger::totalLogDepth_ = -1;

Logger::Logger(char const* file, int line, int module, char const* function)
    : depth_(++totalLogDepth_)
    , file_(file)
    , line_(line)
    , module_(module)
    , function_(function)
{
}

Logger::~Logger()
{
    --totalLogDepth_;
}

MessageLogEntry Logger::prepareEntry(Level level, int line)
{
    MessageLogEntry entry(level, module_, file_, line, depth_);
    if (!functionEntryEmitted_) {
        functionEntryEmitted_ = true;
        // This temporary is delivered at once, before the caller can let go of the returned entry,
        // so the function name comes out first.
        FunctionLogEntry{module_, file_, line_, depth_, function_};
    }
    return entry;
}

} // namespace cvsw::logging
