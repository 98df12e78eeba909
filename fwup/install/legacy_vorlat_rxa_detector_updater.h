#pragma once

#include "fwup/contracts/detector_updater.h"
#include "fwup/core/detector_type.h"
#include "fwup/identification/legacy_system_identity.h"
#include "fwup/install/vorlat_rxa_detector_updater.h"

#include <QString>

#include <chrono>
#include <memory>

namespace fwup {

// Updates older pod-and-detector systems of one detector type, one module per installation, and
// identifies the system again afterwards: the same physical system of the same type is a success. One
// whose type was only assumed before and that now reports another type makes the update incomplete, when
// so built, so that the firmware for the type it really is follows.
class LegacyVorlatRxaDetectorUpdater : public DetectorUpdater {
public:
    using Timing = LegacyRxaUpdateTiming;

    LegacyVorlatRxaDetectorUpdater(DetectorType detectorType,
                                   cvsw::vorlat::ProductTypeId bootloaderProductType,
                                   cvsw::vorlat::ProductTypeId applicationProductType,
                                   SettingsRecordTable table, std::chrono::milliseconds chunkFirstTimeout,
                                   bool acceptSpeculative, Timing timing = {});

    // Takes a legacy identity of its detector type with a legacy update for exactly one of its modules.
    bool startUpdate(ISystemIdentity const& identity, QString const& location,
                     ISystemUpdate const& update) override;
    SettingsRecordTable getListOfSwVerRangeToUserSettingsVer() const { return worker_.settingsTable(); }

private:
    void checkTheSystemAfterTheUpdate(LegacySystemIdentity const& before, QString const& location);
    UpdaterStatus judge(LegacySystemIdentity const& before, ISystemIdentity const* found,
                        QString const& location) const;
    void end(UpdaterStatus status);

    DetectorType detectorType_;
    bool acceptSpeculative_;
    VorlatRxaDetectorUpdater worker_;
};

} // namespace fwup
