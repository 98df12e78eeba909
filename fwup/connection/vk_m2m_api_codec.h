#pragma once

#include "cvsw/vorlat/codec.h"

#include <QUuid>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace fwup {

// Speaks the RO V2U API server's newline-delimited JSON for one device: outbound frames become
// "sendFrameToDevice" requests (the first one preceded by "connectToDevice"), and the server's "rxFrame"
// notifications for that device become inbound frames. The frame buffer holds the line not yet ended.
class VKM2MAPICodec : public cvsw::vorlat::Codec {
public:
    enum class ConnectState : std::uint32_t {
        CONNECT_PENDING = 1,
        AWAITING_CONNECT_RESPONSE = 2,
        CONNECTED = 3,
        CONNECT_FAILED = 4,
    };

    // A longer line is dropped as a codec error: a server cannot have the link hold without bound. The
    // largest frame's line is about 90 KiB.
    static constexpr std::size_t MAX_LINE_BYTES = 262144;

    explicit VKM2MAPICodec(QUuid const& deviceUuid);
    ~VKM2MAPICodec() override;

    void decode(cvsw::vorlat::Notifier& notifier, cvsw::vorlat::Buffer const& input,
                cvsw::vorlat::Buffer& frame, cvsw::vorlat::FramePortal& portal) override;
    void encode(cvsw::vorlat::Notifier& notifier, std::uint8_t frameType, cvsw::vorlat::Buffer const& payload,
                cvsw::vorlat::Buffer& output) override;

    ConnectState connectState() const;

private:
    class Private;
    std::unique_ptr<Private> d_;
};

} // namespace fwup
