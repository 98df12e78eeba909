/*
 * Sends real user events through QCoreApplication and checks which filters the process-wide
 * dispatcher asks, in what order, and whether the event still gets to its target. The dispatcher
 * sits on qApp as an event filter, so it sees an event before the target does and hands it to the
 * filters registered with it. Each RecordingFilter writes its name to the shared log, and
 * sendAndReport() tells whether the event came through. The dispatcher outlives the single test,
 * so SetUp and TearDown attach and detach it and take the fixture's filters out again.
 */
#include "fwup/core/custom_event_dispatcher.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using fwup::CustomEventDispatcher;

namespace {

// Records each question it is asked into a shared log and answers with `consume`.
class RecordingFilter : public QObject {
public:
    RecordingFilter(QString name, QStringList& log, bool consume = false)
        : name_(std::move(name))
        , log_(log)
        , consume_(consume)
    {
    }

    std::function<void()> onEvent;

    bool eventFilter(QObject*, QEvent* event) override
    {
        // Other event types pass without a log entry, so whatever else Qt delivers cannot disturb
        // the expected order.
        if (event->type() != QEvent::User)
            return false;
        log_ << name_;
        // Runs after the name is logged and before the answer is given, so the hook can change the
        // dispatcher's table while the chain stands at this filter.
        if (onEvent)
            onEvent();
        return consume_;
    }

private:
    QString name_;
    QStringList& log_;
    bool consume_;
};

class CustomEventDispatcherTest : public ::testing::Test {
protected:
    void SetUp() override { qApp->installEventFilter(dispatcher); }
    void TearDown() override
    {
        qApp->removeEventFilter(dispatcher);
        // The table lives on in the singleton, so a filter left in it would be asked in the next
        // test too. Removing one that was not registered does no harm.
        for (auto* filter : {&a, &b, &c})
            dispatcher->removeEventFilter(filter);
    }

    struct Target : QObject {
        bool event(QEvent* e) override
        {
            if (e->type() == QEvent::User)
                lastReached = true;
            return QObject::event(e);
        }
    } target;

    // Static because the nested Target has no way to the fixture object; sendAndReport() resets it
    // before each send.
    static inline bool lastReached = false;
    CustomEventDispatcher* dispatcher = CustomEventDispatcher::instance();
    // Declared before the filters, which keep a reference to it, so it is built before them and
    // destroyed after them.
    QStringList log;
    RecordingFilter a{"a", log};
    RecordingFilter b{"b", log};
    RecordingFilter c{"c", log, true};

    // Sends a user event as Qt delivers every event; true when it reached its target unconsumed.
    bool sendAndReport()
    {
        lastReached = false;
        QEvent event(QEvent::User);
        QCoreApplication::sendEvent(&target, &event);
        return lastReached;
    }
};

TEST_F(CustomEventDispatcherTest, IsOneObject)
{
    EXPECT_EQ(CustomEventDispatcher::instance(), dispatcher);
    EXPECT_TRUE(sendAndReport());
}

TEST_F(CustomEventDispatcherTest, AsksInAscendingPriorityUntilOneConsumes)
{
    dispatcher->addEventFilter(&b, 2);
    dispatcher->addEventFilter(&a, -1);
    dispatcher->addEventFilter(&c, 1);
    // Ascending order is a (-1), c (1), b (2). The filter c consumes the event, so b is not asked
    // and the target gets nothing.
    EXPECT_FALSE(sendAndReport());
    EXPECT_EQ(log, (QStringList{"a", "c"}));
}

TEST_F(CustomEventDispatcherTest, LaterRegistrationReplacesThePriority)
{
    dispatcher->addEventFilter(&a, 1);
    // Priority 1 holds one filter: b takes the place of a, which is then not asked at all.
    dispatcher->addEventFilter(&b, 1);
    EXPECT_TRUE(sendAndReport());
    EXPECT_EQ(log, (QStringList{"b"}));
}

TEST_F(CustomEventDispatcherTest, FilterUnderTwoPrioritiesIsAskedTwiceAndLeavesBothWhenDestroyed)
{
    auto twice = std::make_unique<RecordingFilter>("t", log);
    dispatcher->addEventFilter(twice.get(), 1);
    dispatcher->addEventFilter(twice.get(), 5);
    dispatcher->addEventFilter(&a, 3);
    sendAndReport();
    // The priorities 1, 3 and 5 give t, a, t: one filter holds two places in the chain.
    EXPECT_EQ(log, (QStringList{"t", "a", "t"}));

    log.clear();
    // Destroyed without removeEventFilter(): both entries, 1 and 5, have to go with the object.
    twice.reset();
    EXPECT_TRUE(sendAndReport());
    EXPECT_EQ(log, (QStringList{"a"}));
}

TEST_F(CustomEventDispatcherTest, FiltersMayChangeTheTableWhileTheChainRuns)
{
    auto doomed = std::make_unique<RecordingFilter>("doomed", log);
    RecordingFilter late{"late", log};
    dispatcher->addEventFilter(&a, 1);
    dispatcher->addEventFilter(doomed.get(), 2);
    dispatcher->addEventFilter(&b, 3);
    a.onEvent = [&] {
        doomed.reset();                       // destroyed mid-chain: never asked
        dispatcher->removeEventFilter(&b);    // removed mid-chain: never asked
        dispatcher->addEventFilter(&late, 4); // added mid-chain: asked from the next event on
    };
    EXPECT_TRUE(sendAndReport());
    EXPECT_EQ(log, (QStringList{"a"}));

    a.onEvent = nullptr;
    log.clear();
    sendAndReport();
    EXPECT_EQ(log, (QStringList{"a", "late"}));
    // TearDown knows a, b and c alone, so the test takes out its own filter.
    dispatcher->removeEventFilter(&late);
}

TEST_F(CustomEventDispatcherTest, RemovingAnUnknownFilterChangesNothing)
{
    dispatcher->addEventFilter(&a, 1);
    dispatcher->removeEventFilter(&b);
    sendAndReport();
    EXPECT_EQ(log, (QStringList{"a"}));
}

} // namespace
