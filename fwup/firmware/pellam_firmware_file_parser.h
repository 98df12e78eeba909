#pragma once

#include "cvsw/cvbv3/metadata_headers.h"
#include "fwup/firmware/graphical_assets_firmware_file_parser.h"
#include "fwup/firmware/rxa_and_tamber_firmware_file_parser.h"

#include <cstdint>

namespace fwup {

// A control-pod image with the Tamber firmware and the graphical assets made for it.
class PellamFirmwareCatalogFile : public RxaAndTamberFirmwareCatalogFile {
public:
    // The control-pod header is kept only while the parser combines; every other file has it zeroed.
    PellamFirmwareCatalogFile(RxaFirmwareInfo const& rxaInfo, TamberFirmwareInfo const& tamberInfo,
                              QString const& path, std::uint64_t graphicalAssetsBlockIndex,
                              cvsw::cvbv3::pellam::v1::PellamControlPodHeader const& controlPodHeader = {});

    std::uint64_t graphicalAssetsBlockIndex() const { return graphicalAssetsBlockIndex_; }
    cvsw::cvbv3::pellam::v1::PellamControlPodHeader const& controlPodHeader() const
    {
        return controlPodHeader_;
    }

private:
    std::uint64_t graphicalAssetsBlockIndex_;
    cvsw::cvbv3::pellam::v1::PellamControlPodHeader controlPodHeader_;
};

// One catalog file per control-pod image and hardware version, Tamber firmware of equal compatibility id and
// graphical-assets image of equal pairing id. Throws nothing for a bad file.
class PellamFirmwareFileParser
    : public RxaAndTamberFirmwareFileParser<cvsw::cvbv3::pellam::v1::PellamControlPodHeader> {
public:
    PellamFirmwareFileParser(BlockSecret const& controlPodSecret, BlockSecret const& graphicalAssetsSecret,
                             BlockId const& cpuAppBlockId, BlockId const& cpuNetBlockId,
                             BlockSecret const& cpuAppSecret, BlockSecret const& cpuNetSecret);

    std::vector<std::unique_ptr<IFirmwareCatalogFile>> parseFile(QString const& path) override;
    void makeCatalogFile(std::vector<std::unique_ptr<IFirmwareCatalogFile>>& out, QString const& path,
                         RxaFirmwareInfo const& rxaInfo, TamberFirmwareInfo const& tamberInfo,
                         cvsw::cvbv3::pellam::v1::PellamControlPodHeader const& controlPodHeader) override;

private:
    GraphicalAssetsFirmwareFileParser graphicalAssetsParser_;
};

} // namespace fwup
