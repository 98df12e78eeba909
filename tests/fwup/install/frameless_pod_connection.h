#pragma once

#include "cvsw/vorlat/basic_std_vector_buffer.h"
#include "cvsw/vorlat/frame_portal.h"
#include "fwup/connection/vorlat_connection.h"
#include "tests/support/emulated_control_pod.h"
#include "tests/support/vorlat_test_doubles.h"

#include <QByteArray>

namespace cvu::test {

// A connection whose pump hands the subscribed centres' control messages to an emulated pod as they are
// and delivers its answers back, without framing, so that messages larger than any codec carries reach
// the pod. Make it with std::make_shared, as every connection is held.
class FramelessPodConnection final : public fwup::VorlatConnection, private cvsw::vorlat::Notifier {
public:
    explicit FramelessPodConnection(EmulatedControlPod& pod)
        : pod_(pod)
    {
    }

    // Only control messages travel.
    void sendFrame(std::uint8_t, QByteArray const&) override {}
    bool isOpen() const override { return true; }

private:
    void pump() override
    {
        cvsw::vorlat::BasicStdVectorBuffer<> message;
        std::uint8_t frameType = 0;
        for (auto const& centre : liveControlCentres()) {
            while (centre->takeOutboundFrame(*this, frameType, message)) {
                pod_.receive(bytes_of(message));
                message.clear();
            }
        }
        while (auto const reply = pod_.takeReply())
            deliverFrame(cvsw::vorlat::frame_type::CONTROL,
                         QByteArray(reinterpret_cast<char const*>(reply->data()), qsizetype(reply->size())),
                         true);
    }

    void notify(std::uint8_t, std::uint8_t) override {}
    void count(std::uint8_t, std::uint8_t, std::uint32_t) override {}

    EmulatedControlPod& pod_;
};

} // namespace cvu::test
