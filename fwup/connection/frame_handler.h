#pragma once

#include <QByteArray>

#include <cstdint>

namespace fwup {

// Receives decoded frames of a connection.
class FrameHandler {
public:
    virtual ~FrameHandler() = default;
    virtual void handleFrame(std::uint8_t frameType, QByteArray const& payload) = 0;
};

} // namespace fwup
