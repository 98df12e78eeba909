#pragma once

#include "fwup/contracts/detector_locator.h"

#include <QHostAddress>
#include <QObject>
#include <QStringList>

#include <cstdint>
#include <utility>

class QTcpSocket;

namespace fwup {

// What one line from the RO V2U API server means to a search for its devices.
struct DeviceListLine {
    enum class Meaning { UNUSABLE, ASKS_FOR_THE_LIST, DEVICE_LIST };
    Meaning meaning = Meaning::UNUSABLE;
    // Of a device list: the UUID of every device that has a valid one, in the list's order.
    QStringList deviceUuids;
};

// Reads one line of the server's (its line feed included or not); every reason to pass a line over is
// logged at debug level.
DeviceListLine read_device_list_line(QByteArray const& line);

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
