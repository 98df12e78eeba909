// Renders SVG drawings to PNG files at the size each drawing declares and at twice that size, so that the
// artwork is kept as SVG and made into images at build time, sharp on screens of either pixel ratio.
//
// Usage: cvu_render_svg <output folder> <drawing.svg>...
// Each drawing becomes <output folder>/<base name>.png and <base name>@2x.png, the name Qt looks for on a
// screen of pixel ratio 2.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

struct PixelRatio {
    int factor;
    char const* suffix;
};

constexpr PixelRatio PIXEL_RATIOS[] = {{1, ""}, {2, "@2x"}};

bool render(QString const& drawingPath, QDir const& outputFolder)
{
    QSvgRenderer renderer(drawingPath);
    if (!renderer.isValid() || renderer.defaultSize().isEmpty()) {
        std::fprintf(stderr, "cvu_render_svg: cannot read %s\n", qPrintable(drawingPath));
        return false;
    }
    for (auto const& ratio : PIXEL_RATIOS) {
        // The drawing fills the image, so a larger image draws it at a finer scale, not a blown-up copy.
        QImage image(renderer.defaultSize() * ratio.factor, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                               QPainter::SmoothPixmapTransform);
        renderer.render(&painter);
        painter.end();

        auto const imagePath = outputFolder.filePath(QFileInfo(drawingPath).completeBaseName() +
                                                     QLatin1String(ratio.suffix) + ".png");
        if (!image.save(imagePath, "PNG")) {
            std::fprintf(stderr, "cvu_render_svg: cannot write %s\n", qPrintable(imagePath));
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // The drawings' texts need the font database, which needs a platform; nothing is shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform wants a private runtime folder, which a build does not always give.
    QTemporaryDir runtimeFolder;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder.path()));
    QGuiApplication application(argc, argv);
    auto const arguments = QCoreApplication::arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: cvu_render_svg <output folder> <drawing.svg>...\n");
        return 2;
    }
    QDir const outputFolder(arguments[1]);
    if (!outputFolder.mkpath(QStringLiteral(".")))
        return 1;
    for (auto const& drawing : arguments.mid(2))
        if (!render(drawing, outputFolder))
            return 1;
    return 0;
}
