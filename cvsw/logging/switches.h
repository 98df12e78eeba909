#pragma once

#include "cvsw/logging/level.h"

// Which messages are logged: a global switch per level, a switch and a level mask per module, an optional
// focus on one module, and a set of silenced source files. Meant to be set up during start-up; no locking.
namespace cvsw::logging {

inline constexpr int GLOBAL_MODULE_ID = 0;
inline constexpr int NO_FOCUS = -1;

// The id of the named module, registered (enabled, all levels) on first use; ids follow first use.
int module_id(char const* name);
// The module's name, or nullptr for an id out of range.
char const* module_name(int id);

void enable_level(Level level, bool enable);
bool is_level_enabled(Level level);
// Levels that every other module keeps while one module is focused.
void enable_fuzzy_level(Level level, bool enable);

bool enable_module(int id, bool enable);
bool enable_module_by_name(char const* name, bool enable);
bool enable_module_level(int id, Level level, bool enable);
bool enable_module_level_by_name(char const* name, Level level, bool enable);

bool focus_on_module(int id);
bool focus_on_module_by_name(char const* name);
void unfocus();

void enable_file(char const* file, bool enable);
bool is_file_enabled(char const* file);

bool is_module_enabled(int id);
bool is_module_enabled(char const* name);
bool is_module_level_enabled(int id, Level level);
bool is_module_level_enabled(char const* name, Level level);

// Every switch at once: level, module (unless the id is beyond the registered ones), focus and file.
bool is_enabled(Level level, int module, char const* file);

} // namespace cvsw::logging
