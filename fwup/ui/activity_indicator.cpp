#include "fwup/ui/activity_indicator.h"

#include "fwup/ui/artwork.h"
#include "ui_activity_indicator.h"

#include <QPixmap>

#include <array>

namespace fwup {

namespace {

constexpr int FRAME_INTERVAL_MS = 400;

// Loaded once and shared by every indicator of the run.
std::array<QPixmap, 3> const& frames()
{
    static std::array<QPixmap, 3> const loaded{artwork_pixmap(QStringLiteral(":/busy-1.png")),
                                               artwork_pixmap(QStringLiteral(":/busy-2.png")),
                                               artwork_pixmap(QStringLiteral(":/busy-3.png"))};
    return loaded;
}

} // namespace

ActivityIndicator::ActivityIndicator(QWidget* parent)
    : QWidget(parent)
    , form_(std::make_unique<Ui::ActivityIndicator>())
{
    form_->setupUi(this);
    // The form's first frame, at the screen's pixel ratio.
    form_->label->setPixmap(frames().front());
    startTimer(FRAME_INTERVAL_MS, Qt::CoarseTimer);
}

ActivityIndicator::~ActivityIndicator() = default;

// The timer keeps running while the indicator is hidden, so a page shown again may resume on any frame.
void ActivityIndicator::timerEvent(QTimerEvent* /*event*/)
{
    frameIndex_ = (frameIndex_ + 1) % static_cast<int>(frames().size());
    form_->label->setPixmap(frames()[frameIndex_]);
}

} // namespace fwup
