#pragma once

#include "fwup/contracts/firmware_image_extractor.h"
#include "fwup/contracts/system_update.h"
#include "fwup/core/detector_type.h"
#include "fwup/core/version.h"
#include "fwup/firmware/block_type_key.h"

#include <QString>
#include <QTemporaryFile>

#include <cstddef>
#include <memory>

namespace fwup {

// The two Tamber image files of an update and the version they hold; the files live as long as it does.
struct TamberComponentUpdate {
    static constexpr char const* TAMBER_CPUAPP_TEMP_FIRMWARE = "cpuapp.upd";
    static constexpr char const* TAMBER_CPUNET_TEMP_FIRMWARE = "cpunet.upd";

    // Creates both files, empty.
    explicit TamberComponentUpdate(Version version);

    std::unique_ptr<QTemporaryFile> cpuAppFirmware;
    std::unique_ptr<QTemporaryFile> cpuNetFirmware;
    Version version;
};

// Writes the CPUAPP and CPUNET images of one Tamber firmware into two given files.
class TamberComponentFirmwareImageExtractor {
public:
    TamberComponentFirmwareImageExtractor(BlockId const& cpuAppBlockId, BlockId const& cpuNetBlockId,
                                          BlockSecret const& cpuAppSecret, BlockSecret const& cpuNetSecret);

    // Stops at the first image that fails.
    bool extractFirmware(QString containerPath, std::size_t cpuAppBlockIndex, std::size_t cpuNetBlockIndex,
                         QString cpuAppOutputPath, QString cpuNetOutputPath) const;

private:
    BlockTypeKey cpuApp_;
    BlockTypeKey cpuNet_;
};

// An update of the Tamber sub-system alone.
class TamberSystemUpdate : public ISystemUpdate {
public:
    TamberSystemUpdate(DetectorType detectorType, Version version);

    ComponentVersions versions() const override;
    DetectorType detectorType() const { return detectorType_; }
    TamberComponentUpdate const& tamberUpdate() const { return tamberUpdate_; }

private:
    DetectorType detectorType_;
    TamberComponentUpdate tamberUpdate_;
};

// Extracts the firmware of a Tamber-only catalog file.
class TamberFirmwareImageExtractor : public FirmwareImageExtractor {
public:
    TamberFirmwareImageExtractor(BlockId const& cpuAppBlockId, BlockId const& cpuNetBlockId,
                                 BlockSecret const& cpuAppSecret, BlockSecret const& cpuNetSecret);

    std::unique_ptr<ISystemUpdate> extractFirmware(IFirmwareCatalogFile const& file) override;

private:
    TamberComponentFirmwareImageExtractor components_;
};

} // namespace fwup
