/*
 * Adapts the shared RxaAndTamberUpdater to the Pellam family by supplying its product types, its
 * identifier and a function that lists the files to install. The update sequence itself belongs to
 * the base class; only the choice of files is made here.
 */
#include "fwup/families/pellam/pellam_detector_updater.h"

#include "cvsw/vorlat/control/product_type_id.h"
#include "fwup/firmware/pellam_image_extractor.h"
#include "fwup/identification/pellam_detector_identifier.h"

#include <QDebug>

namespace fwup {

PellamDetectorUpdater::PellamDetectorUpdater(SettingsRecordTable const& swVerRangeToUserSettingsVer,
                                             RxaAndTamberUpdateTiming timing)
    : RxaAndTamberUpdater(
          cvsw::vorlat::product_type::PELLAM_CONTROL_POD_BOOTLOADER,
          cvsw::vorlat::product_type::PELLAM_CONTROL_POD, &PellamDetectorUpdater::buildFileList,
          std::make_shared<PellamDetectorIdentifier>(std::nullopt), swVerRangeToUserSettingsVer, timing)
{
}

bool PellamDetectorUpdater::buildFileList(FileList& files, ISystemUpdate const& update)
{
    // The update arrives as the general interface, so its concrete type is checked first; on a
    // mismatch files keeps its old content.
    auto const* pellam = dynamic_cast<PellamSystemUpdate const*>(&update);
    if (!pellam) {
        qCritical() << "Unexpected system update";
        return false;
    }
    // Replaces the whole list, pairing each file id with a file name.
    files = {{cvsw::corvane::file_id::CONTROL_POD_FIRMWARE, pellam->controlPodFirmware().fileName()},
             {cvsw::corvane::file_id::GRAPHICAL_ASSETS, pellam->graphicalAssetsFirmware().fileName()}};
    return true;
}

} // namespace fwup
