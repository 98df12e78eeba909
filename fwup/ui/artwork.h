#pragma once

#include <QPixmap>
#include <QString>

namespace fwup {

// A picture of the resources at the application's pixel ratio: on a screen of a ratio above 1 its "@2x"
// rendering, where there is one, else the picture itself. A pixmap loaded by its path alone is the 1x
// picture, which such a screen shows blurred.
QPixmap artwork_pixmap(QString const& path);

} // namespace fwup
