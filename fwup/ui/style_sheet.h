#pragma once

#include <QLocale>
#include <QString>

class QWidget;

namespace fwup {

// The main window's style sheet with its background image filled in; empty when the resource is missing.
QString main_window_style_sheet();

// The main window's style sheet for the locale's language: with its script's font where PT Sans lacks the
// script or the fallback would not give its readers the shapes they expect, and with the room beside the
// drop-down arrow and the menu's flags mirrored for a language written right to left.
QString window_style_sheet(QLocale const& locale);

// Adds the current language's script fonts, the window's, to the style sheet that a dialog's form gave it,
// so that a dialog writes as the window does.
void add_dialog_language_rules(QWidget& dialog);

// Registers the window's fonts with the application's font database, once per run.
void register_application_fonts();

} // namespace fwup
