#pragma once

#include "cvsw/vorlat/control_centre.h"
#include "tests/support/control_link_pump.h"
#include "tests/support/emulated_control_pod.h"
#include "tests/support/message_capture.h"

#include <QTest>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace cvu::test {

// A control centre linked to an emulated control pod, with the debug output captured.
struct ConversationTest : testing::Test {
    // Long enough for every outcome the tests wait for under a loaded, sanitized run.
    static constexpr int WAIT_LIMIT_MS = 5000;

    // Runs the event loop until the condition holds or the limit passes.
    static bool waitFor(std::function<bool()> const& condition, int limitMs = WAIT_LIMIT_MS) {
        return QTest::qWaitFor(condition, limitMs);
    }
    // Lets the link run for a while, for tests that show that nothing more happens.
    static void settle(int ms) { QTest::qWait(ms); }

    // Requests of one command id the pod has received so far.
    std::size_t requests(std::uint16_t commandId) const { return pod.receivedTimes(commandId).size(); }

    std::shared_ptr<cvsw::vorlat::ControlCentre> centre = std::make_shared<cvsw::vorlat::ControlCentre>();
    EmulatedControlPod pod;
    ControlLinkPump pump{centre, pod};
    MessageCapture capture;
};

} // namespace cvu::test
