#include "fwup/firmware/pellam_firmware_file_parser.h"

#include "fwup/firmware/container_blocks.h"
#include "fwup/firmware/pellam_block_types.h"

#include <QDebug>

namespace fwup {

RxaAndTamberFirmwareCatalogFile::RxaAndTamberFirmwareCatalogFile(RxaFirmwareInfo const& rxaInfo,
                                                                 TamberFirmwareInfo const& tamberInfo,
                                                                 QString const& path)
    : rxaInfo_(rxaInfo)
    , tamberInfo_(tamberInfo)
    , path_(path)
{
}

QString RxaAndTamberFirmwareCatalogFile::path() const
{
    return path_;
}

ComponentVersions RxaAndTamberFirmwareCatalogFile::versions() const
{
    return {{UpgradeableComponent::CONTROL_POD_SOFTWARE, rxaInfo_.softwareVersion},
            {UpgradeableComponent::WIRELESS_MODULE_SOFTWARE, tamberInfo_.softwareVersion}};
}

DetectorType RxaAndTamberFirmwareCatalogFile::detectorType() const
{
    return rxaInfo_.detectorType;
}

PellamFirmwareCatalogFile::PellamFirmwareCatalogFile(
    RxaFirmwareInfo const& rxaInfo, TamberFirmwareInfo const& tamberInfo, QString const& path,
    std::uint64_t graphicalAssetsBlockIndex,
    cvsw::cvbv3::pellam::v1::PellamControlPodHeader const& controlPodHeader)
    : RxaAndTamberFirmwareCatalogFile(rxaInfo, tamberInfo, path)
    , graphicalAssetsBlockIndex_(graphicalAssetsBlockIndex)
    , controlPodHeader_(controlPodHeader)
{
}

PellamFirmwareFileParser::PellamFirmwareFileParser(BlockSecret const& controlPodSecret,
                                                   BlockSecret const& graphicalAssetsSecret,
                                                   BlockId const& cpuAppBlockId, BlockId const& cpuNetBlockId,
                                                   BlockSecret const& cpuAppSecret,
                                                   BlockSecret const& cpuNetSecret)
    : RxaAndTamberFirmwareFileParser(DetectorType::PELLAM_MODEL_1, PELLAM_CONTROL_POD_BLOCK_ID,
                                     controlPodSecret,
                                     TamberFirmwareFileParser(DetectorType::PELLAM_MODEL_1, cpuAppBlockId,
                                                              cpuNetBlockId, cpuAppSecret, cpuNetSecret))
    , graphicalAssetsParser_(graphicalAssetsSecret)
{
}

std::vector<std::unique_ptr<IFirmwareCatalogFile>> PellamFirmwareFileParser::parseFile(QString const& path)
{
    detail::SharedContainerLoad const sharedLoad(path);
    auto const combined = RxaAndTamberFirmwareFileParser::parseFile(path);
    auto const graphicalAssets = graphicalAssetsParser_.parseFile(path);
    std::vector<std::unique_ptr<IFirmwareCatalogFile>> files;
    for (auto const& file : combined) {
        auto const* pellam = dynamic_cast<PellamFirmwareCatalogFile const*>(file.get());
        if (!pellam) {
            qDebug() << "failed cast of IFirmwareCatalogFile to PellamFirmwareCatalogFile";
            continue;
        }
        for (auto const& assets : graphicalAssets)
            if (assets.pairingId == pellam->controlPodHeader().pairingId)
                files.push_back(std::make_unique<PellamFirmwareCatalogFile>(
                    pellam->rxaInfo(), pellam->tamberInfo(), path, assets.blockIndex));
    }
    return files;
}

void PellamFirmwareFileParser::makeCatalogFile(
    std::vector<std::unique_ptr<IFirmwareCatalogFile>>& out, QString const& path,
    RxaFirmwareInfo const& rxaInfo, TamberFirmwareInfo const& tamberInfo,
    cvsw::cvbv3::pellam::v1::PellamControlPodHeader const& controlPodHeader)
{
    out.push_back(
        std::make_unique<PellamFirmwareCatalogFile>(rxaInfo, tamberInfo, path, 0, controlPodHeader));
}

} // namespace fwup
