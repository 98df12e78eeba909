#pragma once

#include "cvsw/logging/level.h"

#include <ctime>
#include <sstream>
#include <string>

namespace cvsw::logging {

// One message. It is handed to every installed formatter when it is destroyed, unless it was moved from.
class LogEntry {
public:
    LogEntry(Level level, int module, char const* file, int line, int depth, std::string text = {});
    LogEntry(LogEntry&& other) noexcept;
    LogEntry(LogEntry const&) = delete;
    LogEntry& operator=(LogEntry const&) = delete;
    LogEntry& operator=(LogEntry&&) = delete;
    virtual ~LogEntry();

    std::time_t time() const { return time_; }
    Level level() const { return level_; }
    int module() const { return module_; }
    char const* file() const { return file_; }
    int line() const { return line_; }
    int depth() const { return depth_; }
    std::string const& text() const { return text_; }

protected:
    void setText(std::string text) { text_ = std::move(text); }

private:
    std::time_t time_;
    Level level_;
    int module_;
    char const* file_;
    int line_;
    int depth_;
    std::string text_;
    bool toBeDelivered_ = true;
};

// An entry whose text the caller streams in; the streamed text becomes the entry's text on delivery.
class MessageLogEntry : public LogEntry {
public:
    using LogEntry::LogEntry;
    MessageLogEntry(MessageLogEntry&& other) noexcept = default;
    ~MessageLogEntry() override;

    template <typename T> MessageLogEntry& operator<<(T const& value)
    {
        stream_ << value;
        return *this;
    }

protected:
    std::ostringstream& stream() { return stream_; }

private:
    std::ostringstream stream_;
};

// An entry in the form of a call, name("first", "second"), at level EVENT.
class EventLogEntry : public MessageLogEntry {
public:
    EventLogEntry(int module, char const* file, int line, int depth, char const* name);
    ~EventLogEntry() override;

    // Appends one quoted parameter; quotation marks inside it are escaped with a backslash.
    EventLogEntry& parameteriseString(char const* text);
};

} // namespace cvsw::logging
