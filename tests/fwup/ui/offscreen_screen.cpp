// The offscreen platform's own screen is 800 by 600 pixels: smaller than the window, and at QT_SCALE_FACTOR=2
// half that, so that a menu above the window's flag would be split into columns at the screen's edge. Unless
// another platform or a screen of its own is given, the tests run on an offscreen screen of 1920 by 1200 at
// the scale they run at, as a desktop's screen holds the window and its menus.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>

#include <cmath>
#include <memory>

namespace {

constexpr int SCREEN_WIDTH = 1920;
constexpr int SCREEN_HEIGHT = 1200;

struct ScreenOfTheScale {
    ScreenOfTheScale()
    {
        auto const platform = qEnvironmentVariable("QT_QPA_PLATFORM");
        if (!platform.isEmpty() && platform != QLatin1String("offscreen"))
            return;
        bool scaled = false;
        double const factor = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&scaled);
        double const scale = scaled && factor > 1 ? factor : 1;
        QJsonObject const screen{{"name", "desktop"},
                                 {"x", 0},
                                 {"y", 0},
                                 {"width", static_cast<int>(std::ceil(SCREEN_WIDTH * scale))},
                                 {"height", static_cast<int>(std::ceil(SCREEN_HEIGHT * scale))},
                                 {"logicalDpi", 96},
                                 {"logicalBaseDpi", 96},
                                 {"dpr", 1}};
        configuration = std::make_unique<QTemporaryFile>();
        if (!configuration->open())
            return;
        configuration->write(QJsonDocument(QJsonObject{{"screens", QJsonArray{screen}}}).toJson());
        configuration->flush();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + configuration->fileName().toLocal8Bit());
    }

    // Read by the platform as the application starts; removed as the tests end.
    std::unique_ptr<QTemporaryFile> configuration;
};

ScreenOfTheScale const screenOfTheScale;

} // namespace
