/*
 * Holds the logging switches in one function-local static and answers whether a message may be
 * logged. Modules are kept in registration order, so an id is an index into the deque. is_enabled
 * combines the switches: the level must be on globally, then the module's mask or the focus must
 * allow it, then the file must not be silenced. Bad arguments are reported through the library's
 * own messages, which come back through is_enabled; those reports pass a valid level, id and file
 * name, so they cause no further report.
 */
#include "cvsw/logging/switches.h"

#include "cvsw/logging/library_messages.h"

#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

namespace cvsw::logging {

namespace {

// One bit per level: seven levels give (1 << 7) - 1 = 127, bits 0 to 6.
constexpr std::uint32_t ALL_LEVELS = (1u << LEVEL_COUNT) - 1;
constexpr int FOCUS_BANNER_WIDTH = 44;
constexpr int FOCUS_BANNER_RULES = 3;

constexpr char const* INVALID_LEVEL_CONDITION =
    "level >= EnumTraits<Level>::FIRST && level <= EnumTraits<Level>::LAST";

struct Module {
    std::string name;
    bool enabled = true;
    std::uint32_t levelMask = ALL_LEVELS;
};

struct Switches {
    // A deque keeps each name where it is, so the texts module_name hands out stay valid.
    std::deque<Module> modules{Module{"global"}};
    std::vector<bool> enabledLevels = std::vector<bool>(LEVEL_COUNT, true);
    // Consulted only while a module is focused, for the other modules, in place of their masks.
    std::vector<bool> fuzzyLevels = std::vector<bool>(LEVEL_COUNT, false);
    int focusedModule = NO_FOCUS;
    // std::less<> lets find and contains compare a char const* directly, without building a
    // std::string.
    std::set<std::string, std::less<>> disabledFiles;
};

// The state is built on the first call, so it is ready even when a static initialiser registers a
// module.
Switches& switches()
{
    static Switches state;
    return state;
}

std::size_t index_of(Level level)
{
    return static_cast<std::size_t>(level);
}

std::uint32_t bit_of(Level level)
{
    return 1u << index_of(level);
}

void report_negative_module_id()
{
    detail::log_assertion_failure(Level::FAILURE, "moduleId >= GLOBAL_MODULE_ID",
                                  "Module ID is out of bounds");
}

// Null for a negative id (reported) or one beyond the registered modules (silently).
Module* module_with_id(int id)
{
    if (id < GLOBAL_MODULE_ID) {
        report_negative_module_id();
        return nullptr;
    }
    auto& modules = switches().modules;
    return static_cast<std::size_t>(id) < modules.size() ? &modules[static_cast<std::size_t>(id)] : nullptr;
}

// Searches from the front and returns the position as the id; callers must test for -1 before
// using it as an index.
int registered_id(char const* name)
{
    auto const& modules = switches().modules;
    for (std::size_t id = 0; id < modules.size(); ++id)
        if (modules[id].name == name)
            return static_cast<int>(id);
    return -1;
}

// For the queries: a null name is reported, an unregistered one is not; both find nothing.
Module* module_named(char const* name)
{
    if (!name) {
        detail::log_assertion_failure(Level::FAILURE, "modulename", "Module name is null");
        return nullptr;
    }
    auto const id = registered_id(name);
    return id < 0 ? nullptr : &switches().modules[static_cast<std::size_t>(id)];
}

bool check_level(Level level)
{
    if (is_valid_level(level))
        return true;
    detail::log_assertion_failure(Level::FAILURE, INVALID_LEVEL_CONDITION, "Invalid level");
    return false;
}

bool set_module_level(Module* module, int id, Level level, bool enable)
{
    // A mask has one bit per level; anything else would shift out of it.
    if (!module || !check_level(level))
        return false;
    // The global module's mask covers only entries logged under id 0; other modules are judged by
    // their own masks.
    if (id == GLOBAL_MODULE_ID && !enable)
        detail::log_library_message(Level::WARNING,
                                    std::string("Disabling ") + to_cstr(level) + " for 'global' module.");
    if (enable)
        module->levelMask |= bit_of(level);
    else
        module->levelMask &= ~bit_of(level);
    return true;
}

// A missing module ends the test before the level is checked, so it adds no report about the
// level.
bool module_level_enabled(Module const* module, Level level)
{
    return module && check_level(level) && (module->levelMask & bit_of(level));
}

// A negative id (reported) or one beyond the registered modules skips the module checks.
bool module_allows(Switches const& state, int id, Level level)
{
    if (id < GLOBAL_MODULE_ID) {
        report_negative_module_id();
        return true;
    }
    if (static_cast<std::size_t>(id) >= state.modules.size())
        return true;
    auto const& module = state.modules[static_cast<std::size_t>(id)];
    if (!module.enabled)
        return false;
    // With module 2 focused, module 3 logs a level only if that level is fuzzy, whatever its own
    // mask says; its enabled switch, tested above, still counts.
    bool const focusApplies = state.focusedModule == NO_FOCUS || state.focusedModule == id;
    return focusApplies ? (module.levelMask & bit_of(level)) != 0 : state.fuzzyLevels[index_of(level)];
}

// Logs eight warnings: three rules of 44 dashes, two lines of text and three more rules.
void log_focus_banner()
{
    auto const rules = [] {
        for (int i = 0; i < FOCUS_BANNER_RULES; ++i)
            detail::log_library_message(Level::WARNING, std::string(FOCUS_BANNER_WIDTH, '-'));
    };
    rules();
    detail::log_library_message(Level::WARNING, "DANGER - Focusing logs on only ONE module!");
    detail::log_library_message(Level::WARNING, "Logs for other modules may be LOST.");
    rules();
}

// The framework's own module exists from static initialisation on.
[[maybe_unused]] int const libraryModule = detail::library_module_id();

} // namespace

int module_id(char const* name)
{
    if (auto const id = registered_id(name); id >= 0)
        return id;
    // The new id is the old size: with "global" and one more module present, the next one gets 2.
    auto& modules = switches().modules;
    modules.push_back(Module{name});
    return static_cast<int>(modules.size() - 1);
}

char const* module_name(int id)
{
    auto const* module = module_with_id(id);
    return module ? module->name.c_str() : nullptr;
}

void enable_level(Level level, bool enable)
{
    switches().enabledLevels.at(index_of(level)) = enable;
}

bool is_level_enabled(Level level)
{
    // This only adds a report; for an invalid level the lookup below still throws
    // std::out_of_range.
    check_level(level);
    return switches().enabledLevels.at(index_of(level));
}

void enable_fuzzy_level(Level level, bool enable)
{
    switches().fuzzyLevels.at(index_of(level)) = enable;
}

bool enable_module(int id, bool enable)
{
    auto* module = module_with_id(id);
    if (module)
        module->enabled = enable;
    return module != nullptr;
}

bool enable_module_by_name(char const* name, bool enable)
{
    auto const id = registered_id(name);
    return id >= 0 && enable_module(id, enable);
}

bool enable_module_level(int id, Level level, bool enable)
{
    return set_module_level(module_with_id(id), id, level, enable);
}

bool enable_module_level_by_name(char const* name, Level level, bool enable)
{
    auto const id = registered_id(name);
    return id >= 0 && enable_module_level(id, level, enable);
}

bool focus_on_module(int id)
{
    if (!module_with_id(id))
        return false;
    // Logged before the focus is set, because afterwards these warnings would pass only if
    // "logging" were the focused module or WARN were a fuzzy level.
    log_focus_banner();
    switches().focusedModule = id;
    return true;
}

bool focus_on_module_by_name(char const* name)
{
    auto const id = registered_id(name);
    return id >= 0 && focus_on_module(id);
}

void unfocus()
{
    switches().focusedModule = NO_FOCUS;
}

// Files are matched by their exact text, so a name must be spelled just as the log calls pass it.
void enable_file(char const* file, bool enable)
{
    auto& files = switches().disabledFiles;
    if (enable) {
        // Enabling a file that was not silenced changes nothing, and silencing one twice keeps a
        // single element.
        if (auto const found = files.find(file); found != files.end())
            files.erase(found);
    } else {
        files.emplace(file);
    }
}

bool is_file_enabled(char const* file)
{
    if (!file) {
        detail::log_assertion_failure(Level::WARNING, "filename", "Filename is nullptr");
        return false;
    }
    return !switches().disabledFiles.contains(file);
}

bool is_module_enabled(int id)
{
    auto const* module = module_with_id(id);
    return module && module->enabled;
}

bool is_module_enabled(char const* name)
{
    auto const* module = module_named(name);
    return module && module->enabled;
}

bool is_module_level_enabled(int id, Level level)
{
    return module_level_enabled(module_with_id(id), level);
}

bool is_module_level_enabled(char const* name, Level level)
{
    return module_level_enabled(module_named(name), level);
}

bool is_enabled(Level level, int module, char const* file)
{
    check_level(level);
    if (!file) {
        detail::log_assertion_failure(Level::FAILURE, "filename", "Filename is nullptr");
        return false;
    }
    auto const& state = switches();
    if (!state.enabledLevels.at(index_of(level)))
        return false;
    if (!module_allows(state, module, level))
        return false;
    return !state.disabledFiles.contains(file);
}

} // namespace cvsw::logging
