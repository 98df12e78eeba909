/*
 * Turns a HID location into a link: the location is parsed, its vendor id compared with the
 * maker's, a codec picked by product id, and only then is the device opened, so a location refused
 * earlier never touches the hardware. A null result means that no link was made, whichever step
 * refused. The vendor id is read once at construction, and the paths already warned about are
 * remembered for the factory's lifetime.
 */
#include "fwup/connection/hid_connection_mechanism_factory.h"

#include "cvsw/security/key_material.h"
#include "cvsw/vorlat/dle16_escaped_codec.h"
#include "cvsw/vorlat/hid/usb_hid_endpoint.h"
#include "cvsw/vorlat/mcobs1_codec.h"
#include "fwup/connection/codec_table.h"
#include "fwup/connection/detector_location.h"
#include "fwup/connection/hid_access.h"

#include <QDebug>

namespace fwup {

namespace {

using HidEndpoint = cvsw::vorlat::UsbHidEndpoint<HidConnectionMechanismFactory::REPORT_SIZE,
                                                 HidConnectionMechanismFactory::REPORT_ID>;

// Product ids grouped by the framing used with them; open() refuses a product that gets no codec
// from this table. For example, 0x1120 stands in the Dle16EscapedCodec group and 0x1111 in the
// Mcobs1Codec group.
CodecChoice const HID_CODECS[] = {
    {{0x10A0, 0x10A1, 0x10F0, 0x10F1},
     make_codec<cvsw::vorlat::SevenEDemarcatedCodec>},
    {{0x10D1, 0x10D2, 0x10D8, 0x1120, 0x1121},
     make_codec<cvsw::vorlat::Dle16EscapedCodec>},
    {{0x10A7, 0x10A8, 0x1110, 0x1111, 0x1311, 0x1320, 0x1321, 0x1032},
     make_codec<cvsw::vorlat::Mcobs1Codec>},
};

} // namespace

HidConnectionMechanismFactory::HidConnectionMechanismFactory()
    : makerVendorId_(cvsw::security::key_material_u16(cvsw::security::KeyMaterialId::MAKER_USB_VENDOR_ID))
{
}

std::shared_ptr<ConnectionMechanism> HidConnectionMechanismFactory::open(QString const& location)
{
    HidLocationInfo info;
    if (!try_split_detector_location_string(location, info))
        return nullptr;
    if (info.vendorId != makerVendorId_) {
        qDebug() << "Unexpected VID:" << info.vendorId;
        return nullptr;
    }
    auto codec = make_codec_for_product(HID_CODECS, info.productId);
    if (!codec) {
        qDebug() << "No codec set for device with PID:" << info.productId;
        return nullptr;
    }
    // Reopening by ids of 0 never finds a device: a device once lost stays lost for this mechanism.
    auto endpoint = std::make_unique<HidEndpoint>(HidEndpoint::Settings{.discardWhenClosed = true,
                                                                        .reopenInterval = REOPEN_INTERVAL,
                                                                        .reopenVendorId = 0,
                                                                        .reopenProductId = 0});
    if (!endpoint->open(info.path)) {
        // The insert below reports true only for a path not yet in the set, so the warning appears
        // once per path, while the debug line appears on each failed attempt.
        auto const& hid = cvsw::vorlat::hid_api();
        qDebug() << "Failed to open HID device" << info.path << "-" << hid.lastErrorText();
        // Searching tries the device again and again; the user needs to read this once.
        if (hid.lastOpenLackedPermission() && pathsWithoutPermission_.insert(info.path).second)
            qWarning() << "No permission to open the detector at" << info.path << "- see"
                       << QString::fromLatin1(HID_ACCESS_README_SECTION) << "in the README";
        return nullptr;
    }
    return std::make_shared<ConnectionMechanism>(std::move(endpoint), std::move(codec));
}

} // namespace fwup
