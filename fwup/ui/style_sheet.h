#pragma once

#include <QString>

namespace fwup {

// The main window's style sheet with its background image filled in; empty when the resource is missing.
QString main_window_style_sheet();

// Registers the window's fonts with the application's font database, once per run.
void register_application_fonts();

} // namespace fwup
