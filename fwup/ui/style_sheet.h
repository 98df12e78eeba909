#pragma once

#include <QLocale>
#include <QString>

namespace fwup {

// The main window's style sheet with its background image filled in; empty when the resource is missing.
QString main_window_style_sheet();

// The rule that writes the locale's language in a font of its own where PT Sans lacks its script and the
// fallback would not give its readers the shapes they expect; empty where PT Sans and the fallback serve.
QString language_font_rule(QLocale const& locale);

// Registers the window's fonts with the application's font database, once per run.
void register_application_fonts();

} // namespace fwup
