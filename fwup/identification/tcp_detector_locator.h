#pragma once

#include "fwup/contracts/detector_locator.h"

#include <QString>

#include <cstdint>

namespace fwup {

// Names one detector reached as a TCP client of a fixed IPv4 address and port; it never probes the
// network. An empty or malformed address is reported in the debug output and still listed, so that the
// location parser is where it is refused.
class TcpDetectorLocator final : public DetectorLocator {
public:
    TcpDetectorLocator(QString const& address, unsigned short port);

    QStringList getConnectedDetectors() override;

private:
    QString const address_;
    std::uint16_t const port_;
};

} // namespace fwup
