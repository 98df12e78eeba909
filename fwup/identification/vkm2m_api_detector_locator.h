#pragma once

#include "fwup/identification/detector_locator.h"

#include <QHostAddress>
#include <QObject>
#include <QStringList>

#include <cstdint>
#include <utility>

class QTcpSocket;

namespace fwup {

// Asks the RO V2U API server, over newline-delimited JSON on TCP, for the devices attached to it and
// names each as a "VK_M2M" location. A call blocks for at most its response limit while it processes the
// GUI thread's events, so callers must tolerate being entered again meanwhile.
class VKM2MApiDetectorLocator final : public QObject, public DetectorLocator {
    Q_OBJECT

public:
    static constexpr std::uint16_t DEFAULT_SERVER_PORT = 9800;
    static constexpr int RESPONSE_LIMIT_MS = 5000;

    explicit VKM2MApiDetectorLocator(int responseLimitMs = RESPONSE_LIMIT_MS);

    void setVorlatCommanderServer(QHostAddress const& address, unsigned short port);
    std::pair<QHostAddress, unsigned short> vorlatCommanderServer() const;

    QStringList getConnectedDetectors() override;

private:
    class Search;

    QHostAddress serverAddress_{QHostAddress::LocalHost};
    std::uint16_t serverPort_ = DEFAULT_SERVER_PORT;
    int const responseLimitMs_;
};

} // namespace fwup
