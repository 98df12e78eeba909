// Prints the udev rule that opens detectors to the user at the computer's seat on Linux, for the USB vendor
// id the program is configured with: its key-material setting, else the development placeholder. Run it as
// the user who runs the program, so that it reads that user's settings.

#include "cvsw/security/key_material.h"
#include "fwup/connection/hid_access.h"

#include <cstdio>

int main()
{
    auto const vendorId =
        cvsw::security::key_material_u16(cvsw::security::KeyMaterialId::MAKER_USB_VENDOR_ID);
    std::fputs(fwup::hid_access_udev_rule(vendorId).toUtf8().constData(), stdout);
    return 0;
}
