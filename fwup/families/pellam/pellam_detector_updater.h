#pragma once

#include "fwup/install/rxa_and_tamber_updater.h"

namespace fwup {

// The Pellam family's updater: the RXA-and-Tamber updater with the pod's bootloader (114) and application
// (115), the control-pod image and graphical assets as the pod's files, and an identifier of its own that
// keeps no record file.
class PellamDetectorUpdater : public RxaAndTamberUpdater {
public:
    explicit PellamDetectorUpdater(SettingsRecordTable const& swVerRangeToUserSettingsVer,
                                   RxaAndTamberUpdateTiming timing = {});

    // The pod's files of a Pellam update, in sending order: firmware 11000, then graphical assets 12006.
    static bool buildFileList(FileList& files, ISystemUpdate const& update);
};

} // namespace fwup
