#pragma once

// A control's pictures with and without the focus, compared as a person sees them.

#include <QImage>
#include <QList>
#include <QPoint>
#include <QtMath>

#include <algorithm>
#include <cstdlib>

namespace cvu::test {

// How far into a control its focus ring reaches: its 2-pixel border and the smoothing of its corners.
constexpr qreal RING_DEPTH = 3;

// How far a pixel's colour must change to be seen clearly, not as a faint tint.
constexpr int CLEARLY = 64;
// Any change at all, the faintest tint among them.
constexpr int AT_ALL = 4;

// The pixels that the focus changes by more than the threshold.
inline QList<QPoint> focus_marks(QImage const& focused, QImage const& unfocused, int threshold = CLEARLY)
{
    QList<QPoint> marks;
    for (int y = 0; y < focused.height(); ++y)
        for (int x = 0; x < focused.width(); ++x) {
            auto const a = focused.pixel(x, y);
            auto const b = unfocused.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) > threshold || std::abs(qGreen(a) - qGreen(b)) > threshold ||
                std::abs(qBlue(a) - qBlue(b)) > threshold)
                marks << QPoint(x, y);
        }
    return marks;
}

// Whether a person sees the focus: marks at least as long as one side of the control.
inline bool shows_focus(QImage const& focused, QImage const& unfocused)
{
    return focus_marks(focused, unfocused).size() >= std::min(focused.width(), focused.height());
}

// The changes farther inside than a ring at the control's edge reaches: a second frame, a tint.
inline int marks_inside_the_ring(QImage const& focused, QImage const& unfocused)
{
    int const ring = qCeil(RING_DEPTH * focused.devicePixelRatio());
    QRect const inside = focused.rect().adjusted(ring, ring, -ring, -ring);
    auto const marks = focus_marks(focused, unfocused, AT_ALL);
    return static_cast<int>(std::count_if(marks.cbegin(), marks.cend(),
                                          [&](QPoint const& mark) { return inside.contains(mark); }));
}

} // namespace cvu::test
