/*
 * Lets the logging tests see which entries reach a formatter, in order of arrival. The object
 * installs itself on construction, so it has to be created before the code under test logs;
 * anything delivered earlier is missing.
 */
#pragma once

#include "cvsw/logging/formatter.h"

#include <ctime>
#include <string>
#include <vector>

namespace cvu::test {

// Values copied out of an entry, so they can be compared after the entry has ended.
struct RecordedEntry {
    cvsw::logging::Level level;
    int module;
    int line;
    int depth;
    std::string text;
    std::time_t time;
};

// Installed while it lives; keeps every entry it is handed.
class RecordingFormatter : public cvsw::logging::Formatter {
public:
    RecordingFormatter() { cvsw::logging::install_formatter(this); }

    std::string name() const override { return "recording"; }
    // Recording happens as a side effect of formatting. The base declares this function const,
    // which is why the list is mutable.
    std::string format(cvsw::logging::LogEntry const& entry) const override
    {
        entries_.push_back(
            {entry.level(), entry.module(), entry.line(), entry.depth(), entry.text(), entry.time()});
        return entry.text();
    }

    std::vector<RecordedEntry> const& entries() const { return entries_; }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> result;
        for (auto const& entry : entries_)
            result.push_back(entry.text);
        return result;
    }

private:
    mutable std::vector<RecordedEntry> entries_;
};

} // namespace cvu::test
