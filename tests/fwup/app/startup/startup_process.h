#pragma once

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace startup_test {

inline constexpr int RUN_LIMIT_MS = 120000;

inline QByteArray read_all(QString const& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void write_file(QString const& path, QByteArray const& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

inline QString md5_name(QByteArray const& content)
{
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
}

// Runs the utility's start-up in a child process with its own home, settings, data and working folders,
// and the driver in a bundle-like layout: bin/ beside Resources/firmware/.
class StartupProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        for (auto const* folder :
             {"home", "config", "data", "runtime", "cwd", "bundle/bin", "bundle/Resources/firmware"})
            ASSERT_TRUE(QDir(root.path()).mkpath(folder));
        QFile::setPermissions(path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(QFile::copy(QStringLiteral(CVU_STARTUP_DRIVER), driver()));
    }

    QString path(QString const& relative) const { return root.filePath(relative); }
    QString driver() const { return path("bundle/bin/cvu_startup_driver"); }
    QString dataPath(QString const& relative = {}) const
    {
        return path("data/Corvane/Corvane Update Utility") + (relative.isEmpty() ? "" : "/" + relative);
    }
    QString settingsPath() const { return path("config/Corvane/corvane-update-utility-ombrel.conf"); }
    QVariant setting(QString const& key) const
    {
        return QSettings(settingsPath(), QSettings::IniFormat).value(key);
    }
    void setSetting(QString const& key, QVariant const& value)
    {
        QSettings(settingsPath(), QSettings::IniFormat).setValue(key, value);
    }

    struct Run {
        int exitCode;
        QProcess::ExitStatus status;
        QByteArray output;
    };

    void start(QProcess& process, QString const& mode, QStringList const& arguments = {},
               QStringList const& languages = {"en_US"}, QString const& chosenLanguage = {})
    {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("CVU_DRIVER_LANGUAGE", chosenLanguage);
        environment.insert("HOME", path("home"));
        environment.insert("XDG_CONFIG_HOME", path("config"));
        environment.insert("XDG_DATA_HOME", path("data"));
        environment.insert("XDG_RUNTIME_DIR", path("runtime"));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("CVU_DRIVER_MODE", mode);
        environment.remove("LC_ALL");
        environment.remove("LC_MESSAGES");
        environment.insert("LANG", languages.first() + ".UTF-8");
        environment.insert("LANGUAGE", languages.join(':'));
        for (auto const& [name, value] : extraEnvironment.asKeyValueRange())
            environment.insert(name, value);
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(path("cwd"));
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(driver(), arguments);
    }

    Run run(QString const& mode, QStringList const& arguments = {}, QStringList const& languages = {"en_US"},
            QString const& chosenLanguage = {})
    {
        QProcess process;
        start(process, mode, arguments, languages, chosenLanguage);
        // With the event loop turning, so that a server of the test can answer the utility.
        EXPECT_TRUE(
            QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, RUN_LIMIT_MS))
            << "the utility did not end";
        return {process.exitCode(), process.exitStatus(), process.readAll()};
    }

    QTemporaryDir root;
    // Set for the child beside the folders above.
    QMap<QString, QString> extraEnvironment;
};

} // namespace startup_test
