/*
 * Starts a TCP connection to the server named in the location and returns the mechanism at once,
 * so a result that is not null does not mean the server has been reached. A location that fails to
 * parse gives null.
 */
#include "fwup/connection/vk_m2m_connection_mechanism_factory.h"

#include "cvsw/vorlat/qt/qt_tcp_client_endpoint.h"
#include "fwup/connection/detector_location.h"
#include "fwup/connection/vk_m2m_api_codec.h"

namespace fwup {

std::shared_ptr<ConnectionMechanism> VKM2MConnectionMechanismFactory::open(QString const& location)
{
    VorlatCommanderLocationInfo info;
    if (!try_split_detector_location_string(location, info))
        return nullptr;
    auto endpoint = std::make_unique<cvsw::vorlat::QtTcpClientEndpoint>();
    endpoint->socket().connectToHost(info.host, info.port, QIODevice::ReadWrite,
                                     QAbstractSocket::AnyIPProtocol);
    return std::make_shared<ConnectionMechanism>(std::move(endpoint),
                                                 std::make_unique<VKM2MAPICodec>(info.deviceUuid));
}

} // namespace fwup
