#pragma once

#include "fwup/contracts/firmware_image_extractor.h"
#include "fwup/contracts/system_update.h"
#include "fwup/firmware/block_to_file_extraction.h"
#include "fwup/firmware/block_type_key.h"
#include "fwup/firmware/rxa_and_tamber_firmware_file_parser.h"
#include "fwup/firmware/tamber_image_extractors.h"

#include <QDebug>
#include <QTemporaryFile>

#include <memory>

namespace fwup {

// The control-pod image file and the Tamber image files of an update; they live as long as it does.
class RxaAndTamberSystemUpdate : public ISystemUpdate {
public:
    static constexpr char const* PELLAM_CP_TEMP_FIRMWARE = "cp.rxa";

    // Creates the CPUAPP, CPUNET and control-pod files, empty.
    RxaAndTamberSystemUpdate(Version controlPodVersion, Version tamberVersion);
    // Takes the files over; the other update is left owning none.
    RxaAndTamberSystemUpdate(RxaAndTamberSystemUpdate&&) = default;

    ComponentVersions versions() const override;
    TamberComponentUpdate const& tamberUpdate() const { return tamberUpdate_; }
    QTemporaryFile const& controlPodFirmware() const { return *controlPodFirmware_; }

private:
    TamberComponentUpdate tamberUpdate_;
    std::unique_ptr<QTemporaryFile> controlPodFirmware_;
    ComponentVersions componentVersions_;
};

// Extracts the control-pod and Tamber images of a control-pod and Tamber catalog file.
template <typename MetadataHeader>
class RxaAndTamberFirmwareImageExtractor : public FirmwareImageExtractor {
public:
    RxaAndTamberFirmwareImageExtractor(BlockTypeKey const& controlPod,
                                       TamberComponentFirmwareImageExtractor tamber)
        : controlPod_(controlPod)
        , tamber_(std::move(tamber))
    {
    }

    std::unique_ptr<ISystemUpdate> extractFirmware(IFirmwareCatalogFile const& file) override
    {
        return extractRxaAndTamberFirmware(file);
    }

    // Null on failure, with every file made so far removed.
    std::unique_ptr<RxaAndTamberSystemUpdate>
    extractRxaAndTamberFirmware(IFirmwareCatalogFile const& file) const
    {
        auto const* catalogFile = dynamic_cast<RxaAndTamberFirmwareCatalogFile const*>(&file);
        if (!catalogFile) {
            qWarning() << "Attempting to cast to rxa and tamber firmware catalog file from incompatible type";
            return nullptr;
        }
        auto const& rxaInfo = catalogFile->rxaInfo();
        auto const& tamberInfo = catalogFile->tamberInfo();
        auto update =
            std::make_unique<RxaAndTamberSystemUpdate>(rxaInfo.softwareVersion, tamberInfo.softwareVersion);
        QString const path = catalogFile->path();
        if (!extract_block_to_file<MetadataHeader>(controlPod_, path, rxaInfo.blockIndex,
                                                   update->controlPodFirmware().fileName())) {
            qWarning() << "Failed to extract control pod firmware from" << path;
            return nullptr;
        }
        auto const& tamberFiles = update->tamberUpdate();
        if (!tamber_.extractFirmware(path, tamberInfo.cpuAppBlockIndex, tamberInfo.cpuNetBlockIndex,
                                     tamberFiles.cpuAppFirmware->fileName(),
                                     tamberFiles.cpuNetFirmware->fileName())) {
            qWarning() << "Failed to extract tamber component firmware from " << path;
            return nullptr;
        }
        return update;
    }

private:
    BlockTypeKey controlPod_;
    TamberComponentFirmwareImageExtractor tamber_;
};

} // namespace fwup
