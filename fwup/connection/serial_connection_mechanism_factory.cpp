/*
 * Turns a serial location into a link: it parses the location, picks a codec by product id, opens
 * the port and joins the two. The port is opened last, so a product without a codec leaves it
 * untouched, and each failure gives null.
 */
#include "fwup/connection/serial_connection_mechanism_factory.h"

#include "cvsw/vorlat/dle16_escaped_codec.h"
#include "cvsw/vorlat/mcobs1_codec.h"
#include "fwup/connection/codec_table.h"
#include "fwup/connection/detector_location.h"
#include "fwup/connection/serial_port_endpoint.h"

#include <QDebug>

namespace fwup {

namespace {

CodecChoice const SERIAL_CODECS[] = {
    {{0x1300, 0x1301},
     make_codec<cvsw::vorlat::Dle16EscapedCodec>},
    {{0x10B3},
     make_codec<cvsw::vorlat::SevenEDemarcatedCodec>},
    {{0x1310}, make_codec<cvsw::vorlat::Mcobs1Codec>},
};

} // namespace

std::shared_ptr<ConnectionMechanism> SerialConnectionMechanismFactory::open(QString const& location)
{
    SerialLocationInfo info;
    if (!try_split_detector_location_string(location, info))
        return nullptr;
    // The product id alone decides here; the location's vendor id and system location are not
    // consulted.
    auto codec = make_codec_for_product(SERIAL_CODECS, info.productId);
    if (!codec)
        return nullptr;
    auto endpoint = std::make_unique<SerialPortEndpoint>();
    if (!endpoint->open(info.portName)) {
        qDebug() << "Failed to open port:" << endpoint->errorString();
        qDebug() << "Failed to open serial port.";
        return nullptr;
    }
    return std::make_shared<ConnectionMechanism>(std::move(endpoint), std::move(codec));
}

} // namespace fwup
