#include "fwup/core/custom_event_dispatcher.h"

namespace fwup {

CustomEventDispatcher* CustomEventDispatcher::instance()
{
    static CustomEventDispatcher dispatcher;
    return &dispatcher;
}

CustomEventDispatcher::~CustomEventDispatcher() = default;

void CustomEventDispatcher::addEventFilter(QObject* filter, int priority)
{
    filters_.insert(priority, filter);
    // A filter registered again, as on every identification, is watched once.
    connect(filter, &QObject::destroyed, this, &CustomEventDispatcher::removeEventFilter,
            Qt::UniqueConnection);
}

void CustomEventDispatcher::removeEventFilter(QObject* filter)
{
    filters_.removeIf([filter](auto const& entry) { return entry.value() == filter || entry.value().isNull(); });
}

bool CustomEventDispatcher::eventFilter(QObject* watched, QEvent* event)
{
    // A filter may add or remove filters, or be destroyed, while the chain runs: walk a snapshot and
    // ask only the filters that are still registered under their priority.
    auto const snapshot = filters_;
    for (auto it = snapshot.cbegin(); it != snapshot.cend(); ++it) {
        QPointer<QObject> const filter = it.value();
        if (!filter || filters_.value(it.key()) != filter)
            continue;
        if (filter->eventFilter(watched, event))
            return true;
    }
    return false;
}

} // namespace fwup
