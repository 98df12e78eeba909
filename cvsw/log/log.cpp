/*
 * Turns a message and its tagged values into one line in a fixed stack buffer and hands it to Qt's
 * message logger. A message first passes the innermost collapse on its thread, which holds back
 * and counts repeats; pass_on then formats it and picks the Qt severity. The collapses form a
 * stack per thread, linked through outer_. An output cursor carries the write position and the
 * overflow mark through the formatting helpers.
 */
#include "cvsw/log/log.h"

#include <QMessageLogger>

#include <algorithm>
#include <cstdio>

namespace cvsw::log {

// Indexed by Level and constant-initialised, so a message logged during static initialisation
// finds its level switched on.
bool detail::LogCore::enabledLevels_[LEVEL_COUNT] = {true, true, true, true, true, true, true};

Value Value::text(char const* text, std::size_t length)
{
    // Seven tag bits hold the length: 5 gives (5 << 1) | 1 = 11, and the limit of 127 gives 255.
    // Only the pointer is kept, so the characters must outlive the value.
    auto const kept = std::min(length, tag::MAX_TEXT_LENGTH);
    return make({.text = text}, static_cast<std::uint8_t>((kept << 1) | tag::TEXT_BIT));
}

namespace {

char level_letter(Level level)
{
    // Follows the numbering of Level: ERROR is 4 and gives 'E', EVENT is 6 and gives 'V'.
    static constexpr char letters[LEVEL_COUNT] = {'D', 'I', 'S', 'W', 'E', 'F', 'V'};
    auto const index = static_cast<std::size_t>(level);
    return index < LEVEL_COUNT ? letters[index] : '?';
}

// Copies what fits before the terminating byte; remembers that something did not.
void append(OutputCursor& cursor, char const* text, std::size_t length)
{
    // Keeps one byte for the terminator; the room must be at least 1, or this would wrap.
    auto const capacity = cursor.room - 1;
    auto const fits = std::min(length, capacity - std::min(cursor.written, capacity));
    std::memcpy(cursor.buffer + cursor.written, text, fits);
    cursor.written += fits;
    if (fits < length)
        cursor.overflowed = true;
}

template <typename... Args>
void append_formatted(OutputCursor& cursor, char const* format, Args... args)
{
    // Fits the longest finite float in "%f": sign, 39 digits, point and 6 decimals make 47, plus
    // the terminator.
    char scratch[48];
    int const length = std::snprintf(scratch, sizeof scratch, format, args...);
    if (length > 0)
        append(cursor, scratch, std::min(static_cast<std::size_t>(length), sizeof scratch - 1));
}

// The base name, or the last `levels` folders with it; a '/' in the first position never separates.
char const* name_to_print(char const* file, int levels)
{
    auto const length = std::strlen(file);
    // For "a/b/c.cpp", 0 levels give "c.cpp" and 1 gives "b/c.cpp"; with too few folders the whole
    // path stays.
    for (auto i = length; i > 1; --i) {
        if (file[i - 1] != '/')
            continue;
        if (levels-- == 0)
            return file + i;
    }
    return file;
}

} // namespace

void format_log_value(Value const& value, OutputCursor& cursor)
{
    // Tested before the switch because a text tag's upper bits are a length; the other tags are
    // even.
    if (value.tag & tag::TEXT_BIT) {
        if (value.payload.text)
            append(cursor, value.payload.text, strnlen(value.payload.text, value.tag >> 1));
        return;
    }
    switch (value.tag) {
    case tag::INT:
        append_formatted(cursor, "%i", static_cast<int>(value.payload.signedInteger));
        break;
    case tag::UNSIGNED:
        append_formatted(cursor, "%u", static_cast<unsigned>(value.payload.unsignedInteger));
        break;
    case tag::UNSIGNED | tag::HEX_BIT:
        append_formatted(cursor, "0x%.*X", 8, static_cast<unsigned>(value.payload.unsignedInteger));
        break;
    case tag::BOOL:
        append(cursor, value.payload.boolean ? "true" : "false", value.payload.boolean ? 4 : 5);
        break;
    case tag::CHAR:
        append(cursor, &value.payload.character, 1);
        break;
    case tag::POINTER:
        append_formatted(cursor, "%p", value.payload.pointer);
        break;
    case tag::FLOAT:
        append_formatted(cursor, "%f", static_cast<double>(value.payload.real));
        break;
    default:
        break;
    }
}

void format_log_message(int directoryLevelsToKeep, char* buffer, std::size_t size, Level level,
                        char const* file, int line, char const* format, Value const* values, int count)
{
    // Not even the terminator would fit.
    if (size == 0)
        return;
    OutputCursor cursor{buffer, size, 0, false};

    append_formatted(cursor, "%c|", level_letter(level));
    auto const* name = name_to_print(file, directoryLevelsToKeep);
    append(cursor, name, std::strlen(name));
    append_formatted(cursor, ":%u|", static_cast<unsigned>(line));

    for (char const* p = format; *p && !cursor.overflowed; ++p) {
        if (*p != '%') {
            auto const* run = p;
            // Stops on the run's last character, since the outer loop steps past it.
            while (p[1] && p[1] != '%')
                ++p;
            append(cursor, run, static_cast<std::size_t>(p - run + 1));
            continue;
        }
        char const next = p[1];
        if (next == '%') {
            append(cursor, "%", 1);
            ++p;
        } else if (next >= '1' && next <= '9') {
            // One digit only: "%12" prints values[0] and then a '2'.
            int const index = next - '1';
            if (index < count)
                format_log_value(values[index], cursor);
            ++p;
        } else {
            append(cursor, "%", 1);
        }
    }

    // Overflow means size - 1 characters are in, so '~' replaces the last: with 200 bytes it goes
    // to index 198 and the terminator to 199.
    if (cursor.overflowed && size >= 2) {
        buffer[size - 2] = '~';
        buffer[size - 1] = '\0';
    } else {
        buffer[cursor.written] = '\0';
    }
}

namespace {

thread_local RepeatCollapse* innermost_collapse = nullptr;

void pass_on(Level level, char const* file, int line, char const* format, Value const* values, int count)
{
    char buffer[MESSAGE_BUFFER_SIZE];
    format_log_message(0, buffer, sizeof buffer, level, file, line, format, values, count);

    QMessageLogger const logger(file, line, nullptr, "default");
    switch (level) {
    case Level::DEBUG:
        // Passed through "%s" so that a '%' in the finished text is not read as a format.
        logger.debug("%s", buffer);
        break;
    case Level::INFORMATION:
    case Level::SUCCESS:
    case Level::EVENT:
        logger.info("%s", buffer);
        break;
    case Level::WARNING:
    case Level::ERROR:
        logger.warning("%s", buffer);
        break;
    case Level::FAILURE:
        logger.critical("%s", buffer);
        break;
    }
}

} // namespace

RepeatCollapse::RepeatCollapse()
    : outer_(innermost_collapse)
{
    innermost_collapse = this;
}

RepeatCollapse::~RepeatCollapse()
{
    // Collapses must end in reverse order of creation for this to restore the right one. The
    // summaries go straight to pass_on, so the outer collapse does not count them.
    innermost_collapse = outer_;
    for (std::size_t i = 0; i < placeCount_; ++i) {
        auto const& place = places_[i];
        // Five messages from one place give the first line and "Repeated 4 more times". The level
        // is tested again, as it may have been switched off meanwhile.
        if (place.repeats > 0 && is_enabled(place.level)) {
            auto const repeats = Value::unsignedInteger(place.repeats);
            pass_on(place.level, place.file, place.line, "Repeated %1 more times", &repeats, 1);
        }
    }
}

bool RepeatCollapse::admits(Level level, char const* file, int line)
{
    for (std::size_t i = 0; i < placeCount_; ++i) {
        auto& place = places_[i];
        // File names are compared by address, not by content.
        if (place.line == line && place.file == file && place.level == level) {
            ++place.repeats;
            return false;
        }
    }
    if (placeCount_ < PLACES)
        places_[placeCount_++] = {level, file, line, 0};
    return true;
}

namespace impl {

void log_locally(Level level, std::uint16_t /*module*/, char const* file, int line, char const* format,
                 Value const* values, int count)
{
    if (innermost_collapse && !innermost_collapse->admits(level, file, line))
        return;
    pass_on(level, file, line, format, values, count);
}

} // namespace impl

} // namespace cvsw::log
