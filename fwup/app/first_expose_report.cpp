/*
 * An event filter on the whole application, installed only when the environment variable is set,
 * waits until the window's native window is exposed, prints the steady clock's time once and then
 * removes and deletes itself. It is a child of the window, so it goes with the window if that
 * moment never comes.
 */
#include "fwup/app/first_expose_report.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdio>

namespace fwup {

namespace {

// Watches the whole application, since the window's native side is made only when it is shown.
class FirstExposeReport : public QObject {
public:
    explicit FirstExposeReport(QWidget& window)
        : QObject(&window)
        , window_(&window)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Expose events also arrive when a window becomes hidden, hence the isExposed test; before
        // the native window exists windowHandle() is null and equals no watched object.
        if (event->type() == QEvent::Expose && window_ && watched == window_->windowHandle() &&
            window_->windowHandle()->isExposed()) {
            auto const now = std::chrono::steady_clock::now().time_since_epoch();
            std::fprintf(stderr, "first expose %lld\n",
                         static_cast<long long>(std::chrono::nanoseconds(now).count()));
            std::fflush(stderr);
            QCoreApplication::instance()->removeEventFilter(this);
            // Deferred because this object's own eventFilter is still running.
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> window_;
};

} // namespace

void report_first_expose_when_asked(QWidget& window)
{
    if (qEnvironmentVariableIsSet("CVU_REPORT_FIRST_EXPOSE"))
        QCoreApplication::instance()->installEventFilter(new FirstExposeReport(window));
}

} // namespace fwup
