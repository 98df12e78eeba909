#include "fwup/ui/artwork.h"

#include <QGuiApplication>

namespace fwup {

QPixmap artwork_pixmap(QString const& path)
{
    auto const extension = path.lastIndexOf(QLatin1Char('.'));
    if (extension > 0 && qGuiApp != nullptr && qGuiApp->devicePixelRatio() > 1) {
        // The reader gives the picture the pixel ratio its name carries.
        QPixmap const sharp(path.left(extension) + QStringLiteral("@2x") + path.mid(extension));
        if (!sharp.isNull())
            return sharp;
    }
    return QPixmap(path);
}

} // namespace fwup
