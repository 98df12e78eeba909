#pragma once

#include "cvsw/cvbv3/metadata_headers.h"
#include "fwup/contracts/firmware_catalog_file.h"
#include "fwup/contracts/firmware_file_parser.h"
#include "fwup/core/detector_type.h"
#include "fwup/core/version.h"
#include "fwup/firmware/block_type_key.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace fwup {

// One Tamber firmware of a container: a CPUAPP image and its CPUNET partner, for one hardware version.
struct TamberFirmwareInfo {
    std::uint64_t cpuAppBlockIndex = 0;
    std::uint64_t cpuNetBlockIndex = 0;
    DetectorType detectorType = DetectorType::NONE;
    // Of the CPUAPP image.
    Version softwareVersion;
    std::uint32_t compatibilityId = 0;
    std::uint32_t hardwareVersion = 0;
};

namespace detail {

struct CpuAppFirmwareInfo {
    std::uint64_t blockIndex = 0;
    cvsw::cvbv3::PairingId pairingId{};
    Version softwareVersion;
    std::uint32_t compatibilityId = 0;
    // One set bit of the header's supported hardware versions.
    std::uint32_t hardwareVersion = 0;
};

struct CpuNetFirmwareInfo {
    std::uint64_t blockIndex = 0;
    cvsw::cvbv3::PairingId pairingId{};
};

// In block order, one record per supported hardware version of each readable CPUAPP block.
std::vector<CpuAppFirmwareInfo> parse_cpu_app_firmware_info(QString const& path, BlockId const& blockId,
                                                            BlockSecret const& secret);
std::vector<CpuNetFirmwareInfo> parse_cpu_net_firmware_info(QString const& path, BlockId const& blockId,
                                                            BlockSecret const& secret);

} // namespace detail

// Pairs every CPUAPP record with the first CPUNET record of the same pairing id; unpaired ones are dropped.
std::vector<TamberFirmwareInfo>
parse_file_for_tamber_firmware_info(QString const& path, DetectorType detectorType,
                                    BlockId const& cpuAppBlockId, BlockId const& cpuNetBlockId,
                                    BlockSecret const& cpuAppSecret, BlockSecret const& cpuNetSecret);

class TamberFirmwareCatalogFile : public IFirmwareCatalogFile {
public:
    TamberFirmwareCatalogFile(TamberFirmwareInfo const& info, QString const& path);

    QString path() const override;
    // The Tamber software alone.
    ComponentVersions versions() const override;
    DetectorType detectorType() const override;
    TamberFirmwareInfo const& info() const { return info_; }

private:
    TamberFirmwareInfo info_;
    QString path_;
};

class TamberFirmwareFileParser : public FirmwareFileParser {
public:
    TamberFirmwareFileParser(DetectorType detectorType, BlockId const& cpuAppBlockId,
                             BlockId const& cpuNetBlockId, BlockSecret const& cpuAppSecret,
                             BlockSecret const& cpuNetSecret);

    std::vector<std::unique_ptr<IFirmwareCatalogFile>> parseFile(QString const& path) override;
    // The records behind parseFile's catalog files, for parsers that combine them with other images.
    std::vector<TamberFirmwareInfo> firmwareInfo(QString const& path) const;

private:
    DetectorType detectorType_;
    BlockId cpuAppBlockId_;
    BlockId cpuNetBlockId_;
    BlockSecret cpuAppSecret_;
    BlockSecret cpuNetSecret_;
};

} // namespace fwup
