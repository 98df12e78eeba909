#include "fwup/app/termination_signals.h"
#include "tests/support/message_capture.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace {

constexpr int WAIT_MS = 5000;

TEST(TerminationSignals, EachRequestToEndReachesTheEventLoop)
{
    fwup::TerminationSignals const termination;
    QSignalSpy received(&termination, &fwup::TerminationSignals::received);
    for (int const number : {SIGTERM, SIGINT, SIGHUP}) {
        received.clear();
        ASSERT_EQ(std::raise(number), 0);
        ASSERT_TRUE(received.wait(WAIT_MS)) << fwup::TerminationSignals::nameOf(number).toStdString();
        EXPECT_EQ(received.takeFirst().front().toInt(), number);
    }
    EXPECT_EQ(fwup::TerminationSignals::nameOf(SIGTERM), "SIGTERM");
}

// The handler never blocks, however many signals come before the event loop reads them.
TEST(TerminationSignals, ABurstOfSignalsNeitherBlocksNorIsLost)
{
    fwup::TerminationSignals const termination;
    QSignalSpy received(&termination, &fwup::TerminationSignals::received);
    constexpr int BURST = 100000;
    for (int i = 0; i < BURST; ++i)
        std::raise(SIGTERM);
    ASSERT_TRUE(received.wait(WAIT_MS));
    QTest::qWait(50);
    EXPECT_GE(received.count(), 1);
    EXPECT_LE(received.count(), BURST);
}

TEST(TerminationSignals, GivesTheSignalsBackTheirEarlierHandling)
{
    auto const handlerOf = [](int number) {
        struct sigaction current {};
        ::sigaction(number, nullptr, &current);
        return current.sa_handler;
    };
    auto const earlier = std::signal(SIGHUP, SIG_IGN);
    {
        fwup::TerminationSignals const termination;
        EXPECT_NE(handlerOf(SIGHUP), SIG_IGN);
        // A second one would take the signals from the first.
        cvu::test::MessageCapture capture;
        fwup::TerminationSignals const second;
        EXPECT_TRUE(capture.contains("Termination signals are handled already"));
    }
    EXPECT_EQ(handlerOf(SIGHUP), SIG_IGN);
    EXPECT_EQ(handlerOf(SIGTERM), SIG_DFL);
    std::signal(SIGHUP, earlier);
}

} // namespace
