// Prints the udev rule that opens detectors to the user at the computer's seat on Linux, for the USB vendor
// id the program is configured with: its key-material setting, else the development placeholder, which it
// then names on standard error. A setting that is no vendor id is an error: the rule would open another
// maker's devices, or none. Run it as the user who runs the program, so that it reads that user's settings.

#include "cvsw/security/key_material.h"
#include "fwup/connection/hid_access.h"

#include <QSettings>

#include <cstdio>

namespace {

using cvsw::security::KeyMaterialId;

constexpr int MALFORMED_SETTING = 2;

void complain(QString const& text)
{
    std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
}

} // namespace

int main()
{
    auto const& entry = cvsw::security::key_material_entry(KeyMaterialId::MAKER_USB_VENDOR_ID);
    auto const key = QString::fromLatin1(entry.settingsKey);
    QSettings const settings(QStringLiteral("Corvane"), QStringLiteral("corvane-update-utility-ombrel"));
    if (!settings.contains(key)) {
        complain(
            QStringLiteral("No setting %1: the rule names the built-in development placeholder vendor id, "
                           "which no real detector has")
                .arg(key));
    } else {
        // The value is a site's, never printed.
        if (!cvsw::security::key_material_setting_is_acceptable(entry, settings.value(key).toString())) {
            complain(
                QStringLiteral("The setting %1 is not four hexadecimal digits: no rule printed").arg(key));
            return MALFORMED_SETTING;
        }
    }
    auto const vendorId = cvsw::security::key_material_u16(KeyMaterialId::MAKER_USB_VENDOR_ID);
    std::fputs(fwup::hid_access_udev_rule(vendorId).toUtf8().constData(), stdout);
    return 0;
}
