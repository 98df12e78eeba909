#include "startup_process.h"

#include <QImage>
#include <QSet>
#include <QTest>
#include <QWidget>

#include <map>

namespace {

using namespace startup_test;

TEST_F(StartupProcess, RunsLogToFiveFilesInTurnAndShutDownCleanly)
{
    auto const first = run("close");
    ASSERT_EQ(first.exitCode, 0) << first.output.toStdString();

    auto const log = read_all(dataPath("log_0"));
    EXPECT_TRUE(log.contains("] I - driver: visible true\n")) << log.toStdString();
    EXPECT_TRUE(first.output.contains("driver: visible true"));
    EXPECT_FALSE(log.contains("Logging to:")) << "written before the handler took over";
    EXPECT_EQ(setting("log_file_number").toInt(), 0);
    EXPECT_EQ(setting("last_log_file_path").toString(), dataPath("log_0"));
    EXPECT_TRUE(setting("clean_shutdown").toBool());
    EXPECT_TRUE(setting("NSAppSleepDisabled").toBool());
    EXPECT_FALSE(setting("window_geometry").toByteArray().isEmpty());
    EXPECT_FALSE(QFile::exists(dataPath("last_crash.log")));

    ASSERT_EQ(run("close").exitCode, 0);
    EXPECT_TRUE(QFile::exists(dataPath("log_1")));

    setSetting("log_file_number", 4);
    ASSERT_EQ(run("close").exitCode, 0);
    EXPECT_EQ(setting("log_file_number").toInt(), 0);
    EXPECT_EQ(setting("last_log_file_path").toString(), dataPath("log_0"));
}

TEST_F(StartupProcess, KeepsTheLogOfARunThatDidNotShutDown)
{
    auto const crashed = run("crash");
    EXPECT_NE(crashed.exitCode, 0);
    EXPECT_FALSE(setting("clean_shutdown").toBool());
    auto const crashedLog = read_all(dataPath("log_0"));
    ASSERT_FALSE(crashedLog.isEmpty());

    ASSERT_EQ(run("close").exitCode, 0);
    EXPECT_EQ(read_all(dataPath("last_crash.log")), crashedLog);

    // A later crash does not replace the crash log that is already there.
    run("crash");
    ASSERT_EQ(run("close").exitCode, 0);
    EXPECT_EQ(read_all(dataPath("last_crash.log")), crashedLog);
}

// Killed once the settings said the run had begun: the next run must find it unclean and keep its log.
TEST_F(StartupProcess, KeepsTheLogOfARunKilledDuringItsStartUp)
{
    auto const killed = run("kill-at-registration");
    EXPECT_EQ(killed.status, QProcess::CrashExit);
    EXPECT_FALSE(setting("clean_shutdown").toBool());
    auto const killedLog = read_all(dataPath("log_0"));
    ASSERT_TRUE(killedLog.contains("driver: registration")) << killedLog.toStdString();

    ASSERT_EQ(run("close").exitCode, 0);
    EXPECT_EQ(read_all(dataPath("last_crash.log")), killedLog);
    EXPECT_EQ(read_all(dataPath("log_0")), killedLog) << "the next run takes the next log file";
    EXPECT_EQ(setting("log_file_number").toInt(), 1);
}

// What a person finds after a run that was killed while it sat idle: the log says what it did.
TEST_F(StartupProcess, AnIdleRunThatIsKilledLeavesALogOfWhatItDid)
{
    QProcess process;
    start(process, "idle");
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return read_all(dataPath("log_0")).contains("Entering state Searching For Detector"); },
        RUN_LIMIT_MS));
    process.kill();
    ASSERT_TRUE(process.waitForFinished(RUN_LIMIT_MS));

    ASSERT_EQ(run("close").exitCode, 0);
    auto const crashLog = read_all(dataPath("last_crash.log"));
    for (auto const* milestone :
         {"I - Corvane Update Utility 3.44.2 starting", "I - Update service: https://update.corvane.invalid/",
          "I - Entering state Searching For Detector"})
        EXPECT_TRUE(crashLog.contains(milestone)) << milestone << "\n" << crashLog.toStdString();
    EXPECT_FALSE(crashLog.contains("Loc: [:0]")) << crashLog.toStdString();
}

TEST_F(StartupProcess, RegistersFamiliesAndCataloguesTheCarriedFirmware)
{
    QByteArray const bundled = "CVB3 firmware in the application bundle\n";
    write_file(path("bundle/Resources/firmware/nested/bundled.cvb"), bundled);
    write_file(path("bundle/Resources/firmware/notes.txt"), "not firmware");

    ASSERT_EQ(run("close").exitCode, 0);
    auto const log = read_all(dataPath("log_0"));
    EXPECT_TRUE(
        log.contains("driver: registration " + dataPath().toUtf8() + " https://update.corvane.invalid/ true"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("driver: parsed :/firmware/carried.cvb"));
    EXPECT_FALSE(log.contains("notes.txt"));

    auto const carried = read_all(QStringLiteral(CVU_CARRIED_FIRMWARE));
    EXPECT_TRUE(QFile::exists(dataPath("catalog/" + md5_name(carried))));
    EXPECT_TRUE(QFile::exists(dataPath("catalog/" + md5_name(bundled))));
    EXPECT_TRUE(QFile::exists(dataPath("catalog/firmware_file_catalog.json")));
}

// The detector families reach the program's registries, although nothing but their own initialisers
// names them: two HID locators, an identifier, an updater, an extractor and a catalog manager.
TEST_F(StartupProcess, TheProgramRegistersThePellamFamily)
{
    ASSERT_EQ(run("close").exitCode, 0);
    auto const log = read_all(dataPath("log_0"));
    EXPECT_TRUE(log.contains("driver: registries 2 1 1 1 1")) << log.toStdString();
}

// The update service is reached over https unless the deployment's setting names another.
TEST_F(StartupProcess, TakesTheUpdateServiceFromItsSetting)
{
    setSetting("update_server", "https://updates.example.test/root/");
    ASSERT_EQ(run("close").exitCode, 0);
    auto const log = read_all(dataPath("log_0"));
    EXPECT_TRUE(log.contains("driver: registration " + dataPath().toUtf8() +
                             " https://updates.example.test/root/ true"))
        << log.toStdString();
}

TEST_F(StartupProcess, ChoosesTheLanguageFromTheSettingThenTheSystem)
{
    struct Case {
        QVariant setting;
        QStringList systemLanguages;
        QString title;
        QString settingAfter;
    };
    for (auto const& c : {
             Case{{}, {"fr_CA", "en_US"}, "Utilitaire de mise \u00e0 jour Corvane", "fr"},
             Case{{}, {"sv_SE"}, "Corvane Update Utility", "en"},
             Case{"de", {"fr_CA"}, "Corvane-Update-Programm", "de"},
             Case{"xx", {"fr_CA"}, "", "xx"},
         }) {
        SCOPED_TRACE(c.systemLanguages.join(' ').toStdString() + " / " + c.setting.toString().toStdString());
        QSettings(settingsPath(), QSettings::IniFormat).remove("language");
        if (c.setting.isValid())
            setSetting("language", c.setting);
        auto const result = run("close", {}, c.systemLanguages);
        ASSERT_EQ(result.exitCode, 0);
        // The log lines are Latin-1.
        EXPECT_TRUE(result.output.contains("driver: title " + c.title.toLatin1() + "\n"))
            << result.output.toStdString();
        EXPECT_EQ(setting("language").toString(), c.settingAfter);
    }
}

TEST_F(StartupProcess, WindowOffersMinimiseAndCloseOnly)
{
    auto const result = run("close");
    auto const line = result.output.mid(result.output.indexOf("driver: flags ") + 14).split('\n').first();
    bool ok = false;
    auto const flags = Qt::WindowFlags::fromInt(line.toInt(&ok, 16));
    ASSERT_TRUE(ok) << result.output.toStdString();
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
}

// Every picture comes at the screen's pixel ratio and keeps its size, so that a high-density screen shows it
// as sharp as its text; the application and its windows carry the brand's icon.
TEST_F(StartupProcess, ShowsEveryPictureAtTheScreensPixelRatio)
{
    // Per picture, the sizes it is shown at.
    std::map<QString, std::map<QString, QSet<QString>>> sizesAtRatio;
    for (auto const* ratio : {"1", "2"}) {
        SCOPED_TRACE(ratio);
        extraEnvironment["QT_SCALE_FACTOR"] = ratio;
        auto const result = run("pictures");
        ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
        EXPECT_TRUE(result.output.contains("driver: brand icon true true\n")) << result.output.toStdString();
        for (auto const& line : result.output.split('\n'))
            if (auto const at = line.indexOf("driver: picture "); at >= 0) {
                // "driver: picture <name> <ratio> QSize(<width>, <height>)"
                auto const fields = QString::fromLatin1(line.mid(at)).split(' ');
                sizesAtRatio[fields.value(2)][fields.value(3)] << fields.mid(4).join(' ');
            }
    }
    for (auto const* picture : {"mainLogoLabel", "corvaneLogoLabel", "aboutButtonLabel",
                                "moreOptionsButtonLabel", "languageLabel", "label", "appIconLabel"}) {
        auto const& sizes = sizesAtRatio[picture];
        ASSERT_EQ(sizes.size(), 2u) << picture << ": not shown at each ratio alone";
        EXPECT_EQ(sizes.begin()->first, "1") << picture;
        EXPECT_EQ(sizes.rbegin()->first, "2") << picture;
        EXPECT_EQ(sizes.begin()->second, sizes.rbegin()->second) << picture;
    }
}

TEST_F(StartupProcess, RestoresTheSavedWindowGeometry)
{
    // The platform may add its own frame offset, so compare two restored positions.
    auto const positionAfterRestoring = [this](QPoint const& saved) {
        QWidget placed;
        placed.setGeometry(QRect(saved, QSize(960, 600)));
        setSetting("window_geometry", placed.saveGeometry());
        auto const output = run("close").output;
        auto const fields =
            output.mid(output.indexOf("driver: position ") + 17).split('\n').first().split(' ');
        EXPECT_EQ(fields.size(), 2) << output.toStdString();
        return fields.size() == 2 ? QPoint(fields[0].toInt(), fields[1].toInt()) : QPoint();
    };
    auto const first = positionAfterRestoring({123, 77});
    auto const second = positionAfterRestoring({400, 300});
    EXPECT_EQ(second - first, QPoint(277, 223));
    EXPECT_FALSE(setting("window_geometry").toByteArray().isEmpty());
}

TEST_F(StartupProcess, ALanguageChosenInTheMenuIsTheLanguageOfTheNextRun)
{
    auto const chosen = run("choose-language", {}, {"en_US"}, "de");
    ASSERT_EQ(chosen.exitCode, 0) << chosen.output.toStdString();
    EXPECT_TRUE(chosen.output.contains("driver: title Corvane-Update-Programm\n"))
        << chosen.output.toStdString();
    EXPECT_EQ(setting("language").toString(), "de");

    auto const next = run("close", {}, {"fr_CA"});
    EXPECT_TRUE(next.output.contains("driver: title Corvane-Update-Programm\n")) << next.output.toStdString();
}

QStringList const LANGUAGES = {"en", "ar", "de", "es", "fr", "ja", "ko", "mn", "pt", "ru", "zh"};
constexpr int PAGES = 12;

// How many pixels of each colour of the style sheet a picture holds.
std::map<QRgb, int> count_colours(QImage const& picture, QList<QRgb> const& colours)
{
    std::map<QRgb, int> counts;
    auto const image = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto const* line = reinterpret_cast<QRgb const*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (colours.contains(line[x]))
                ++counts[line[x]];
    }
    return counts;
}

TEST_F(StartupProcess, ScreenshotModeRendersEveryPageInEveryLanguage)
{
    ASSERT_EQ(run("close", {"--SS-FOR-MARKETING"}).exitCode, 0);
    EXPECT_TRUE(QDir(path("cwd")).entryList({"*.png"}).isEmpty());

    auto const result = run("screenshots", {"--ss-for-marketing"});
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    QStringList expected;
    for (auto const& code : LANGUAGES)
        for (int page = 0; page < PAGES; ++page)
            expected << QStringLiteral("cuu_%1_%2.png").arg(code).arg(page, 2, 10, QChar('0'));
    expected.sort();
    ASSERT_EQ(QDir(path("cwd")).entryList({"*.png"}, QDir::Files), expected);

    auto const picture = [this](QString const& code, int page) {
        return QImage(path("cwd/cuu_%1_%2.png").arg(code).arg(page, 2, 10, QChar('0')));
    };
    QRgb const gold = qRgb(162, 134, 41);
    QRgb const grey = qRgb(100, 100, 100);
    QRgb const red = qRgb(225, 37, 27);
    QRgb const blue = qRgb(0, 113, 188);
    // Gold and grey buttons, red version lines and links, blue progress, and the page where only the
    // artwork is red.
    std::map<int, QList<QRgb>> const colouredPages = {
        {3, {gold, red}},
        {4, {gold, grey, red}},
        {5, {gold, grey, red}},
        {6, {gold, grey, red}},
        {7, {blue}},
        {9, {blue}},
        {10, {gold}},
        {11, {gold, grey, red}},
    };
    for (auto const& code : LANGUAGES) {
        auto const artworkRed = count_colours(picture(code, 0), {red})[red];
        for (int page = 0; page < PAGES; ++page) {
            SCOPED_TRACE(QStringLiteral("%1 page %2").arg(code).arg(page).toStdString());
            auto const shot = picture(code, page);
            EXPECT_EQ(shot.size(), QSize(960, 600));
            // Above the row of small controls, whose flag differs anyway.
            if (code != "en") {
                EXPECT_NE(shot.copy(0, 0, 960, 555), picture("en", page).copy(0, 0, 960, 555));
            }
            auto const found = colouredPages.find(page);
            if (found == colouredPages.end())
                continue;
            auto counts = count_colours(shot, found->second);
            for (auto const colour : found->second)
                EXPECT_GT(counts[colour], colour == red ? artworkRed : 0) << std::hex << colour;
        }
    }
}

} // namespace
