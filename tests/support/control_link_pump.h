#pragma once

#include "cvsw/vorlat/control_centre.h"
#include "tests/support/emulated_control_pod.h"

#include <QTimer>
#include <memory>

namespace cvu::test {

// Stands in for a link between a control centre and an emulated pod: every few milliseconds it
// delivers the pod's due replies into the centre, then hands the centre's outbound messages to the
// pod. Replies therefore arrive from the event loop, never inside a send. Like a connection, it holds
// the centre only weakly.
class ControlLinkPump {
public:
    static constexpr int DEFAULT_INTERVAL_MS = 1;

    ControlLinkPump(std::shared_ptr<cvsw::vorlat::ControlCentre> const& centre, EmulatedControlPod& pod,
                    int intervalMs = DEFAULT_INTERVAL_MS);

private:
    void pump();

    std::weak_ptr<cvsw::vorlat::ControlCentre> centre_;
    EmulatedControlPod& pod_;
    QTimer timer_;
};

} // namespace cvu::test
