#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The maker's libraries log through this facade. Call sites test the level switch before they build any
// value, so a disabled level costs nothing; the back end formats into a fixed buffer without allocating.
namespace cvsw::log {

enum class Level : std::uint8_t {
    DEBUG = 0,
    INFORMATION = 1,
    SUCCESS = 2,
    WARNING = 3,
    ERROR = 4,
    FAILURE = 5,
    EVENT = 6,
};

inline constexpr std::size_t LEVEL_COUNT = 7;
inline constexpr std::size_t MESSAGE_BUFFER_SIZE = 200;

namespace tag {
inline constexpr std::uint8_t TEXT_BIT = 0x01; // length in the upper seven bits
inline constexpr std::uint8_t INT = 2;
inline constexpr std::uint8_t UNSIGNED = 4;
inline constexpr std::uint8_t HEX_BIT = 0x80;
inline constexpr std::uint8_t BOOL = 6;
inline constexpr std::uint8_t CHAR = 8;
inline constexpr std::uint8_t POINTER = 10;
inline constexpr std::uint8_t FLOAT = 12;
inline constexpr std::size_t MAX_TEXT_LENGTH = 127;
} // namespace tag

// One tagged argument of a message.
struct Value {
    union Payload {
        char const* text;
        std::int32_t signedInteger;
        std::uint32_t unsignedInteger;
        bool boolean;
        char character;
        void const* pointer;
        float real;
    } payload;
    std::uint8_t tag;

    static Value text(char const* text, std::size_t length);
    static Value text(char const* text) { return Value::text(text, text ? std::strlen(text) : 0); }
    static Value integer(std::int32_t v) { return make({.signedInteger = v}, tag::INT); }
    static Value unsignedInteger(std::uint32_t v) { return make({.unsignedInteger = v}, tag::UNSIGNED); }
    static Value hex(std::uint32_t v) { return make({.unsignedInteger = v}, tag::UNSIGNED | tag::HEX_BIT); }
    static Value boolean(bool v) { return make({.boolean = v}, tag::BOOL); }
    static Value character(char v) { return make({.character = v}, tag::CHAR); }
    static Value pointer(void const* v) { return make({.pointer = v}, tag::POINTER); }
    static Value real(float v) { return make({.real = v}, tag::FLOAT); }

private:
    static Value make(Payload payload, std::uint8_t tag) { return Value{payload, tag}; }
};

namespace detail {
struct LogCore {
    static bool enabledLevels_[LEVEL_COUNT];
};

inline Value to_value(char const* v) { return Value::text(v); }
inline Value to_value(std::int32_t v) { return Value::integer(v); }
inline Value to_value(std::uint32_t v) { return Value::unsignedInteger(v); }
inline Value to_value(bool v) { return Value::boolean(v); }
inline Value to_value(char v) { return Value::character(v); }
inline Value to_value(void const* v) { return Value::pointer(v); }
inline Value to_value(float v) { return Value::real(v); }
inline Value to_value(Value v) { return v; }
} // namespace detail

namespace impl {
// The back end the application supplies: formats the message and hands it to the Qt message logger.
void log_locally(Level level, std::uint16_t module, char const* file, int line, char const* format,
                 Value const* values, int count);
} // namespace impl

// Where a value's print form is written: buffer start, room in it, characters written so far.
struct OutputCursor {
    char* buffer;
    std::size_t room;
    std::size_t written;
    bool overflowed;
};

// Appends one value's print form; an unknown tag prints nothing.
void format_log_value(Value const& value, OutputCursor& cursor);

// "%c|%s:%u|" and the format with "%1".."%9" replaced; placeholders beyond `count` print nothing.
// Always leaves a zero-terminated text; an overlong one ends in '~'.
void format_log_message(int directoryLevelsToKeep, char* buffer, std::size_t size, Level level,
                        char const* file, int line, char const* format, Value const* values, int count);

// While one lives on a thread, each place in the code passes on only the first message it logs on that
// thread; the later ones are counted, and one line from the same place tells the count when it ends. For
// work that repeats one step over every element of outside input. The innermost one counts.
class RepeatCollapse {
public:
    RepeatCollapse();
    ~RepeatCollapse();
    RepeatCollapse(RepeatCollapse const&) = delete;
    RepeatCollapse& operator=(RepeatCollapse const&) = delete;

    // False, after counting it, for a message from a place that has logged one already.
    bool admits(Level level, char const* file, int line);

private:
    struct Place {
        Level level;
        char const* file;
        int line;
        std::uint32_t repeats;
    };
    // Messages from more places than this pass on uncounted.
    static constexpr std::size_t PLACES = 16;

    Place places_[PLACES];
    std::size_t placeCount_ = 0;
    RepeatCollapse* outer_;
};

inline bool is_enabled(Level level)
{
    auto const index = static_cast<std::size_t>(level);
    return index < LEVEL_COUNT && detail::LogCore::enabledLevels_[index];
}

template <typename... Args>
void write(Level level, std::uint16_t module, char const* file, int line, char const* format, Args... args)
{
    if (!is_enabled(level))
        return;
    if constexpr (sizeof...(Args) == 0) {
        impl::log_locally(level, module, file, line, format, nullptr, 0);
    } else {
        Value const values[] = {detail::to_value(args)...};
        impl::log_locally(level, module, file, line, format, values, static_cast<int>(sizeof...(Args)));
    }
}

} // namespace cvsw::log

#define CVSW_LOG(level, module, ...) ::cvsw::log::write((level), (module), __FILE__, __LINE__, __VA_ARGS__)
