#pragma once

#include "fwup/contracts/system_identity.h"
#include "fwup/contracts/system_update.h"
#include "fwup/core/updater_status.h"

#include <QObject>
#include <QString>

namespace fwup {

// Takes an installation when it can update the system, then reports only through its signals, from the
// event loop, never from inside startUpdate.
class DetectorUpdater : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool startUpdate(ISystemIdentity const& identity, QString const& location,
                             ISystemUpdate const& update) = 0;

signals:
    void updateProgress(bool determinate, int percent);
    // Right before a failure's `finished`, when the updater knows why in terms the user can act on.
    void failedBecause(fwup::InstallationFailure cause);
    // Once at the end of an accepted job.
    void finished(fwup::UpdaterStatus status);
};

} // namespace fwup
