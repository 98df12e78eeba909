/*
 * Extracts the images that a Pellam catalog file points to and returns them as one system update.
 * The base extracts the control-pod and Tamber firmware first; its result is moved into a
 * PellamSystemUpdate, which adds a file for the graphical assets, and that file is filled last. A
 * step that fails gives a null pointer, so callers must check the result.
 */
#include "fwup/firmware/pellam_image_extractor.h"

#include "fwup/firmware/pellam_block_types.h"
#include "fwup/firmware/pellam_firmware_file_parser.h"
#include "fwup/firmware/temporary_image_file.h"

namespace fwup {

RxaAndTamberSystemUpdate::RxaAndTamberSystemUpdate(Version controlPodVersion, Version tamberVersion)
    : tamberUpdate_(tamberVersion)
    , controlPodFirmware_(make_temporary_image_file(PELLAM_CP_TEMP_FIRMWARE))
    , componentVersions_{{UpgradeableComponent::WIRELESS_MODULE_SOFTWARE, tamberVersion},
                         {UpgradeableComponent::CONTROL_POD_SOFTWARE, controlPodVersion}}
{
}

ComponentVersions RxaAndTamberSystemUpdate::versions() const
{
    return componentVersions_;
}

// Takes over the extracted control-pod and Tamber parts by move instead of extracting them again;
// the source must not be used afterwards.
PellamSystemUpdate::PellamSystemUpdate(RxaAndTamberSystemUpdate&& other)
    : RxaAndTamberSystemUpdate(std::move(other))
    , graphicalAssetsFirmware_(temporary_image_file_template(PELLAM_GRAPHICAL_ASSETS_TEMP_FIRMWARE))
{
    // extractFirmware asks for this file's name and writes through it right after construction, so
    // the file is created here rather than on first use.
    create_empty(graphicalAssetsFirmware_);
}

PellamFirmwareImageExtractor::PellamFirmwareImageExtractor(BlockSecret const& controlPodSecret,
                                                           BlockSecret const& graphicalAssetsSecret,
                                                           BlockSecret const& cpuAppSecret,
                                                           BlockSecret const& cpuNetSecret)
    : RxaAndTamberFirmwareImageExtractor({PELLAM_CONTROL_POD_BLOCK_ID, controlPodSecret},
                                         TamberComponentFirmwareImageExtractor(PELLAM_CPUAPP_BLOCK_ID,
                                                                               PELLAM_CPUNET_BLOCK_ID,
                                                                               cpuAppSecret, cpuNetSecret))
    , graphicalAssets_{GRAPHICAL_ASSETS_BLOCK_ID, graphicalAssetsSecret}
{
}

std::unique_ptr<ISystemUpdate> PellamFirmwareImageExtractor::extractFirmware(IFirmwareCatalogFile const& file)
{
    // The assets index exists only in the Pellam type, so another type is refused before anything
    // is extracted.
    auto const* catalogFile = dynamic_cast<PellamFirmwareCatalogFile const*>(&file);
    if (!catalogFile) {
        qWarning() << "Attempting to cast to pellam firmware catalog file from incompatible type";
        return nullptr;
    }
    auto rxaAndTamber = extractRxaAndTamberFirmware(file);
    if (!rxaAndTamber) {
        qWarning() << "Failed to do RXA and tamber extraction from: " << catalogFile->path();
        return nullptr;
    }
    auto update = std::make_unique<PellamSystemUpdate>(std::move(*rxaAndTamber));
    // The image is written by name into the file that the update owns, so it travels with the
    // update.
    if (!extract_block_to_file<cvsw::cvbv3::gfx::v1::GraphicalAssetsHeaderFields>(
            graphicalAssets_, catalogFile->path(), catalogFile->graphicalAssetsBlockIndex(),
            update->graphicalAssetsFirmware().fileName())) {
        qWarning() << "Failed to extract Graphical Assets Image from" << catalogFile->path();
        // Returning here destroys the update, so the caller cannot get control-pod and Tamber
        // firmware without the matching graphical assets.
        return nullptr;
    }
    return update;
}

} // namespace fwup
