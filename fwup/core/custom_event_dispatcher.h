#pragma once

#include <QMap>
#include <QObject>
#include <QPointer>

namespace fwup {

// The one application-wide event filter: hands every event to its registered filters in ascending
// priority until one consumes it, so the program decides the order that Qt leaves open.
class CustomEventDispatcher : public QObject {
    Q_OBJECT

public:
    static CustomEventDispatcher* instance();
    ~CustomEventDispatcher() override;

    // Replaces any filter under the priority; a destroyed filter leaves the table by itself.
    void addEventFilter(QObject* filter, int priority);
    // Removes the filter under every priority that holds it.
    void removeEventFilter(QObject* filter);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CustomEventDispatcher() = default;

    QMap<int, QPointer<QObject>> filters_;
};

} // namespace fwup
