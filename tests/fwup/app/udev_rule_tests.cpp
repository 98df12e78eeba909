#include "fwup/connection/hid_access.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The rule the tool prints for a user whose settings hold this vendor id, or none.
QString printed_rule(QString const& vendorIdSetting)
{
    QTemporaryDir config;
    if (!vendorIdSetting.isEmpty())
        QSettings(config.filePath("Corvane/corvane-update-utility-ombrel.conf"), QSettings::IniFormat)
            .setValue("key_material/usb/maker_vendor_id", vendorIdSetting);
    QProcess tool;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", config.path());
    environment.insert("HOME", config.path());
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral(CVU_UDEV_RULE_TOOL));
    if (!tool.waitForFinished() || tool.exitCode() != 0)
        return "failed: " + QString::fromLocal8Bit(tool.readAllStandardError());
    return QString::fromUtf8(tool.readAllStandardOutput());
}

TEST(UdevRule, OpensTheConfiguredVendorsHidrawNodesToTheUserAtTheSeat)
{
    struct Case {
        QString setting;
        QString vendorId;
    };
    for (auto const& [setting, vendorId] : {
             Case{"04D8", "04d8"}, Case{"", "1a2b"}, // the development placeholder
         }) {
        SCOPED_TRACE(setting.toStdString());
        auto const rule = printed_rule(setting);
        auto const lines = rule.split('\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty()) << rule.toStdString();
        EXPECT_EQ(
            lines.last(),
            QStringLiteral("SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"%1\", TAG+=\"uaccess\"").arg(vendorId));
        for (auto const& line : lines.mid(0, lines.size() - 1))
            EXPECT_TRUE(line.startsWith('#')) << line.toStdString();
    }
}

// The README holds the section that the program's warning sends the user to, with the tool in it.
TEST(UdevRule, TheReadmeSaysHowToInstallIt)
{
    QFile readme(QStringLiteral(CVU_README));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    auto const text = QString::fromUtf8(readme.readAll());
    auto const section =
        text.indexOf(QStringLiteral("\n## %1\n").arg(QLatin1String(fwup::HID_ACCESS_README_SECTION)));
    ASSERT_GE(section, 0);
    auto const body = text.mid(section, text.indexOf("\n## ", section + 1) - section);
    EXPECT_TRUE(body.contains("corvane-udev-rule")) << body.toStdString();
    EXPECT_TRUE(body.contains("key_material/usb/maker_vendor_id")) << body.toStdString();
    EXPECT_TRUE(body.contains("udevadm")) << body.toStdString();
}

} // namespace
