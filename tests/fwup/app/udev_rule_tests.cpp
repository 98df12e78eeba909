#include "fwup/connection/hid_access.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// The tool run for a user whose settings hold this vendor id setting, or none.
Run run_tool(std::optional<QString> const& vendorIdSetting)
{
    QTemporaryDir config;
    if (vendorIdSetting)
        QSettings(config.filePath("Corvane/corvane-update-utility-ombrel.conf"), QSettings::IniFormat)
            .setValue("key_material/usb/maker_vendor_id", *vendorIdSetting);
    QProcess tool;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", config.path());
    environment.insert("HOME", config.path());
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral(CVU_UDEV_RULE_TOOL));
    if (!tool.waitForFinished())
        return {};
    return {tool.exitCode(), QString::fromUtf8(tool.readAllStandardOutput()),
            QString::fromLocal8Bit(tool.readAllStandardError())};
}

void expect_rule_for(QString const& rule, QString const& vendorId)
{
    auto const lines = rule.split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty()) << rule.toStdString();
    EXPECT_EQ(
        lines.last(),
        QStringLiteral("SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"%1\", TAG+=\"uaccess\"").arg(vendorId));
    for (auto const& line : lines.mid(0, lines.size() - 1))
        EXPECT_TRUE(line.startsWith('#')) << line.toStdString();
}

TEST(UdevRule, OpensTheConfiguredVendorsHidrawNodesToTheUserAtTheSeat)
{
    auto const configured = run_tool(QStringLiteral("04D8"));
    EXPECT_EQ(configured.exitCode, 0);
    expect_rule_for(configured.out, "04d8");
    EXPECT_EQ(configured.err, "");
}

// Without a setting the rule names the placeholder, and says so where the rule's reader looks.
TEST(UdevRule, SaysWhenItNamesTheBuiltInPlaceholder)
{
    auto const unset = run_tool(std::nullopt);
    EXPECT_EQ(unset.exitCode, 0);
    expect_rule_for(unset.out, "1a2b");
    EXPECT_TRUE(unset.err.contains("key_material/usb/maker_vendor_id")) << unset.err.toStdString();
    EXPECT_TRUE(unset.err.contains("built-in")) << unset.err.toStdString();
}

// A setting that is no vendor id prints no rule, which would open another maker's devices or none.
TEST(UdevRule, RefusesAMalformedVendorId)
{
    for (auto const* malformed : {"", "04D", "04D8A", "0x04D8", "G4D8", "04 D8"}) {
        SCOPED_TRACE(malformed);
        auto const refused = run_tool(QString::fromLatin1(malformed));
        EXPECT_NE(refused.exitCode, 0);
        EXPECT_EQ(refused.out, "");
        EXPECT_TRUE(refused.err.contains("key_material/usb/maker_vendor_id")) << refused.err.toStdString();
        if (*malformed != '\0') {
            EXPECT_FALSE(refused.err.contains(malformed)) << "the setting's value is shown";
        }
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
