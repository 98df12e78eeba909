#include "fwup/app/startup.h"
#include "tests/support/message_capture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class StartupTest : public ::testing::Test {
protected:
    void writeFile(QString const& relativePath, QByteArray const& content)
    {
        auto const path = folder.filePath(relativePath);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QByteArray readFile(QString const& relativePath)
    {
        QFile file(folder.filePath(relativePath));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir folder;
    QSettings settings{folder.filePath("settings.ini"), QSettings::IniFormat};
};

TEST(LogRotation, TakesFiveFilesInTurn)
{
    struct Case {
        QVariant stored;
        int expected;
    };
    for (auto const& c : {Case{QVariant(), 0}, Case{0, 1}, Case{3, 4}, Case{4, 0}, Case{7, 0}, Case{-2, 0},
                          Case{-3, 0}, Case{"x", 1}, Case{"2", 3}})
        EXPECT_EQ(fwup::next_log_file_number(c.stored), c.expected) << c.stored.toString().toStdString();
}

TEST_F(StartupTest, TakesAnUpdateServerOfHttpsOrOfThisComputerOnly)
{
    QString const fallback = QString::fromLatin1(fwup::DEFAULT_UPDATE_SERVER);
    struct Case {
        QVariant setting;
        QString url;
        bool warned;
    };
    Case const cases[] = {
        {{}, fallback, false},
        {"https://updates.example.test/root/", "https://updates.example.test/root/", false},
        {"HTTPS://Updates.Example.Test/", "https://updates.example.test/", false},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/", false},
        {"http://localhost:8080/", "http://localhost:8080/", false},
        {"http://[::1]:8080/", "http://[::1]:8080/", false},
        {"http://updates.example.test/", fallback, true},
        {"http://user:secret@192.0.2.1/", fallback, true},
        {"file:///etc/update", fallback, true},
        {"ftp://updates.example.test/", fallback, true},
        {"https:///no-host", fallback, true},
        {"not a url at all", fallback, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.setting.toString().toStdString());
        settings.remove("update_server");
        if (c.setting.isValid())
            settings.setValue("update_server", c.setting);
        cvu::test::MessageCapture capture;
        EXPECT_EQ(fwup::update_server_url(settings).toString(), c.url);
        EXPECT_EQ(capture.contains(QStringLiteral("Ignoring the update_server setting")), c.warned);
        EXPECT_FALSE(capture.contains(QStringLiteral("secret")));
    }
}

TEST_F(StartupTest, RotationRecordsTheNumberAndPath)
{
    QDir const data(folder.path());
    EXPECT_EQ(fwup::rotate_log_file(settings, data), data.absolutePath() + "/log_0");
    EXPECT_EQ(fwup::rotate_log_file(settings, data), data.absolutePath() + "/log_1");
    EXPECT_EQ(settings.value("log_file_number").toInt(), 1);
    EXPECT_EQ(settings.value("last_log_file_path").toString(), data.absolutePath() + "/log_1");
}

// Should the run end before it opens its log, the next run finds no old log under the run's name.
TEST_F(StartupTest, RotationRemovesTheLogOfFiveRunsAgo)
{
    QDir const data(folder.path());
    writeFile("log_2", "five runs ago");
    writeFile("log_1", "the previous run");
    settings.setValue("log_file_number", 1);
    EXPECT_EQ(fwup::rotate_log_file(settings, data), data.absolutePath() + "/log_2");
    EXPECT_FALSE(QFile::exists(folder.filePath("log_2")));
    EXPECT_EQ(readFile("log_1"), "the previous run");
}

TEST_F(StartupTest, KeepsTheLogOfAnUncleanRunWithoutReplacingAnOlderCrashLog)
{
    QDir const data(folder.path());
    writeFile("log_3", "crashed run");
    settings.setValue("last_log_file_path", folder.filePath("log_3"));

    fwup::preserve_crash_log(settings, data); // clean_shutdown defaults to true
    EXPECT_EQ(readFile("last_crash.log"), "<missing>");

    settings.setValue("clean_shutdown", false);
    fwup::preserve_crash_log(settings, data);
    EXPECT_EQ(readFile("last_crash.log"), "crashed run");

    writeFile("log_3", "another crash");
    fwup::preserve_crash_log(settings, data);
    EXPECT_EQ(readFile("last_crash.log"), "crashed run");
}

// The setting names what is copied: only one of this program's log files is ever read for it.
TEST_F(StartupTest, KeepsAsTheCrashLogOnlyALogFileOfItsOwnFolder)
{
    QDir const data(folder.filePath("data"));
    writeFile("data/log_2", "crashed run");
    writeFile("data/catalog/firmware_file_catalog.json", "a manifest");
    writeFile("data/log_7", "no log of the rotation");
    writeFile("outside/log_2", "someone else's file");
    ASSERT_TRUE(QFile::link(folder.filePath("outside/log_2"), folder.filePath("data/log_4")));
    struct Case {
        QString lastLogPath;
        QByteArray crashLog;
    };
    Case const cases[] = {
        {folder.filePath("data/log_2"), "crashed run"},
        {data.absolutePath() + "/../data/log_2", "crashed run"},
        {folder.filePath("outside/log_2"), "<missing>"},
        {folder.filePath("data/../outside/log_2"), "<missing>"},
        {folder.filePath("data/log_4"), "<missing>"},
        {folder.filePath("data/catalog/firmware_file_catalog.json"), "<missing>"},
        {folder.filePath("data/log_7"), "<missing>"},
        {"log_2", "<missing>"},
        {"", "<missing>"},
    };
    settings.setValue("clean_shutdown", false);
    for (auto const& [lastLogPath, crashLog] : cases) {
        QFile::remove(data.filePath("last_crash.log"));
        settings.setValue("last_log_file_path", lastLogPath);
        fwup::preserve_crash_log(settings, data);
        EXPECT_EQ(readFile("data/last_crash.log"), crashLog) << lastLogPath.toStdString();
    }
}

TEST_F(StartupTest, ChoosesTheSettingThenTheSystemLanguagesThenEnglish)
{
    EXPECT_EQ(fwup::choose_language(settings, {"fr-CA", "en-US"}), "fr");
    EXPECT_EQ(fwup::choose_language(settings, {"pt-BR"}), "pt");
    EXPECT_EQ(fwup::choose_language(settings, {"sv-SE"}), "en");
    EXPECT_EQ(fwup::choose_language(settings, {"FR-fr", "ja"}), "ja");
    EXPECT_EQ(fwup::choose_language(settings, {}), "en");

    settings.setValue("language", "xx");
    EXPECT_EQ(fwup::choose_language(settings, {"fr-CA"}), "xx");
    EXPECT_FALSE(fwup::is_translated_language("xx"));
    EXPECT_TRUE(fwup::is_translated_language("zh"));
}

} // namespace
