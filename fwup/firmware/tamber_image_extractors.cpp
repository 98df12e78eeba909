/*
 * Turns a catalog file that holds a Tamber firmware into an update whose CPUAPP and CPUNET images
 * sit in two temporary files. The extractor first builds the update, which creates both files
 * empty, then has the component extractor write one block of the container into each by name. The
 * update is handed out only when both blocks were written. It owns the files, so the images last
 * as long as it does.
 */
#include "fwup/firmware/tamber_image_extractors.h"

#include "cvsw/cvbv3/metadata_headers.h"
#include "fwup/firmware/block_to_file_extraction.h"
#include "fwup/firmware/tamber_firmware_file_parser.h"
#include "fwup/firmware/temporary_image_file.h"

#include <QDebug>

namespace fwup {

TamberComponentUpdate::TamberComponentUpdate(Version version)
    : cpuAppFirmware(make_temporary_image_file(TAMBER_CPUAPP_TEMP_FIRMWARE))
    , cpuNetFirmware(make_temporary_image_file(TAMBER_CPUNET_TEMP_FIRMWARE))
    , version(version)
{
}

TamberComponentFirmwareImageExtractor::TamberComponentFirmwareImageExtractor(BlockId const& cpuAppBlockId,
                                                                             BlockId const& cpuNetBlockId,
                                                                             BlockSecret const& cpuAppSecret,
                                                                             BlockSecret const& cpuNetSecret)
    : cpuApp_{cpuAppBlockId, cpuAppSecret}
    , cpuNet_{cpuNetBlockId, cpuNetSecret}
{
}

bool TamberComponentFirmwareImageExtractor::extractFirmware(QString containerPath,
                                                            std::size_t cpuAppBlockIndex,
                                                            std::size_t cpuNetBlockIndex,
                                                            QString cpuAppOutputPath,
                                                            QString cpuNetOutputPath) const
{
    // The header type, key, block index and output path must belong to the same image; the call
    // for the other image differs in all four.
    if (!extract_block_to_file<cvsw::cvbv3::tamber::v1::TamberCpuAppHeader>(
            cpuApp_, containerPath, cpuAppBlockIndex, cpuAppOutputPath)) {
        qDebug() << "Failed to extract Tamber CPUAPP firmware from" << containerPath;
        return false;
    }
    // The CPUAPP image is already in its file when this step fails, so a false result tells the
    // caller to discard both files.
    if (!extract_block_to_file<cvsw::cvbv3::tamber::v1::TamberCpuNetHeaderFields>(
            cpuNet_, containerPath, cpuNetBlockIndex, cpuNetOutputPath)) {
        qDebug() << "Failed to extract Tamber CPUNET firmware from" << containerPath;
        return false;
    }
    return true;
}

TamberSystemUpdate::TamberSystemUpdate(DetectorType detectorType, Version version)
    : detectorType_(detectorType)
    , tamberUpdate_(version)
{
}

ComponentVersions TamberSystemUpdate::versions() const
{
    // Both images share one version and are reported as a single component.
    return {{UpgradeableComponent::WIRELESS_MODULE_SOFTWARE, tamberUpdate_.version}};
}

TamberFirmwareImageExtractor::TamberFirmwareImageExtractor(BlockId const& cpuAppBlockId,
                                                           BlockId const& cpuNetBlockId,
                                                           BlockSecret const& cpuAppSecret,
                                                           BlockSecret const& cpuNetSecret)
    : components_(cpuAppBlockId, cpuNetBlockId, cpuAppSecret, cpuNetSecret)
{
}

std::unique_ptr<ISystemUpdate> TamberFirmwareImageExtractor::extractFirmware(IFirmwareCatalogFile const& file)
{
    // The pointer form of the cast gives null for another kind of catalog file instead of
    // throwing.
    auto const* tamber = dynamic_cast<TamberFirmwareCatalogFile const*>(&file);
    if (!tamber) {
        qWarning() << "This firmware cannot be extracted by this extractor.";
        return nullptr;
    }
    auto update =
        std::make_unique<TamberSystemUpdate>(tamber->detectorType(), tamber->info().softwareVersion);
    // The files were opened once when the update was built, which is what gives fileName() a real
    // unique name; before that it would be empty.
    auto const& files = update->tamberUpdate();
    if (!components_.extractFirmware(tamber->path(), tamber->info().cpuAppBlockIndex,
                                     tamber->info().cpuNetBlockIndex, files.cpuAppFirmware->fileName(),
                                     files.cpuNetFirmware->fileName())) {
        qWarning() << "Could not extract tamber component firmware for file " << tamber->path();
        // Returning drops the update, and QTemporaryFile removes its file when destroyed, so no
        // half-written image stays behind.
        return nullptr;
    }
    return update;
}

} // namespace fwup
