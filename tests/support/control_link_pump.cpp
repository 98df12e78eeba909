/*
 * Carries messages between a control centre and an emulated pod on a timer: due replies go into
 * the centre first, then its outbound frames go to the pod, whose answers wait for a later tick.
 */
#include "tests/support/control_link_pump.h"

#include "cvsw/vorlat/basic_std_vector_buffer.h"
#include "tests/support/vorlat_test_doubles.h"

namespace cvu::test {

ControlLinkPump::ControlLinkPump(std::shared_ptr<cvsw::vorlat::ControlCentre> const& centre,
                                 EmulatedControlPod& pod, int intervalMs)
    : centre_(centre)
    , pod_(pod) {
    // The timer is also the context object, so the connection ends with it and cannot call a
    // destroyed pump.
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { pump(); });
    timer_.start(intervalMs);
}

void ControlLinkPump::pump() {
    while (std::optional<EmulatedControlPod::Bytes> const reply = pod_.takeReply()) {
        // A handler may drop the last owner of the centre while it runs.
        if (auto const centre = centre_.lock())
            centre->dispatch(reply->data(), reply->size());
    }
    // Locked afresh, because a handler run by the loop above may have released the centre.
    auto const centre = centre_.lock();
    if (!centre)
        return;
    CountingNotifier notifier;
    cvsw::vorlat::BasicStdVectorBuffer<> frame;
    std::uint8_t frameType = 0;
    while (centre->takeOutboundFrame(notifier, frameType, frame)) {
        pod_.receive(bytes_of(frame));
        // The buffer is reused, so it is emptied before the next frame.
        frame.clear();
    }
}

} // namespace cvu::test
