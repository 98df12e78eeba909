#pragma once

#include "fwup/app/start_settings.h"

#include <QPixmap>
#include <QString>

namespace fwup {

class MainWindow;

// A language's flag, at the screen's pixel ratio.
QPixmap language_flag(QString const& code);

// Every translated language in the window's language menu.
void add_translated_languages(MainWindow& window);

} // namespace fwup
