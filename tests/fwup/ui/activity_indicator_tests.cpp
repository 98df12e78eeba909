/*
 * Drives the indicator's animation by hand and recognises the frame on screen by comparing its
 * label's picture with the busy images in the resources. Most tests send timer events themselves
 * rather than wait for the clock; the hidden-indicator test alone lets the real timer run.
 */
#include "fwup/ui/activity_indicator.h"
#include "marking_translator.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QTimerEvent>

#include <gtest/gtest.h>

namespace {

// The busy frame an indicator shows: 1, 2 or 3, or 0 for none of them.
int frame_shown(fwup::ActivityIndicator& indicator)
{
    auto const shown = indicator.findChild<QLabel*>("label")->pixmap().toImage();
    for (int frame = 1; frame <= 3; ++frame) {
        QImage const image(QStringLiteral(":/busy-%1.png").arg(frame));
        // Image equality also compares pixel formats, so the resource is first converted to the
        // format that the pixmap came back in.
        if (!shown.isNull() && shown == image.convertToFormat(shown.format()))
            return frame;
    }
    return 0;
}

// Delivers one timer event synchronously, so no event loop has to run. The id 0 stands in for the
// real timer's id.
void tick(fwup::ActivityIndicator& indicator)
{
    QTimerEvent event(0);
    QCoreApplication::sendEvent(&indicator, &event);
}

TEST(ActivityIndicator, RunsOneCoarseTimerOf400Milliseconds)
{
    fwup::ActivityIndicator indicator;
    auto const timers = QAbstractEventDispatcher::instance()->registeredTimers(&indicator);
    ASSERT_EQ(timers.size(), 1);
    EXPECT_EQ(timers[0].interval, 400);
    EXPECT_EQ(timers[0].timerType, Qt::CoarseTimer);
}

TEST(ActivityIndicator, ShowsTheThreeFramesInTurn)
{
    fwup::ActivityIndicator indicator;
    EXPECT_EQ(frame_shown(indicator), 1);
    std::vector<int> shown;
    for (int ticks = 0; ticks < 4; ++ticks) {
        tick(indicator);
        shown.push_back(frame_shown(indicator));
    }
    // Construction already shows frame 1 and the first tick shows it again, so four ticks end on
    // frame 1, not 2.
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 3, 1}));
}

TEST(ActivityIndicator, KeepsAnimatingWhileHidden)
{
    fwup::ActivityIndicator indicator;
    indicator.hide();
    // The first tick shows frame 1 again, the second frame 2.
    QTRY_COMPARE_WITH_TIMEOUT(frame_shown(indicator), 2, 5000);
}

TEST(ActivityIndicator, IndicatorsShareTheirFrames)
{
    fwup::ActivityIndicator first;
    fwup::ActivityIndicator second;
    tick(first);
    tick(second);
    auto const key = [](fwup::ActivityIndicator& indicator) {
        return indicator.findChild<QLabel*>("label")->pixmap().cacheKey();
    };
    // Cache keys match only when both labels hold the same pixmap data; equal-looking copies would
    // differ.
    EXPECT_EQ(key(first), key(second));
}

TEST(ActivityIndicator, FormTitleIsTranslatedUnderItsOwnContext)
{
    MarkingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    // The translator is installed only around construction, so the title has to be translated
    // there.
    fwup::ActivityIndicator indicator;
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(indicator.windowTitle(), MarkingTranslator::marked("ActivityIndicator", "Form"));
    EXPECT_EQ(indicator.objectName(), "ActivityIndicator");
}

} // namespace
