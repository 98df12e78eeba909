/*
 * Turns a Pellam container into catalog files that join a control-pod image, its Tamber firmware
 * and its graphical assets. The files from makeCatalogFile are provisional: they carry the
 * control-pod header but no real assets index. parseFile reads the pairing id from that header,
 * looks up the assets block and builds the final file without the header. Last, the files that the
 * catalog could not tell apart are thinned out.
 */
#include "fwup/firmware/pellam_firmware_file_parser.h"

#include "fwup/firmware/container_blocks.h"
#include "fwup/firmware/pellam_block_types.h"

#include <QDebug>

#include <map>
#include <tuple>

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

// The graphical assets get no entry of their own, although PellamFirmwareCatalogFile inherits this
// map.
ComponentVersions RxaAndTamberFirmwareCatalogFile::versions() const
{
    return {{UpgradeableComponent::CONTROL_POD_SOFTWARE, rxaInfo_.softwareVersion},
            {UpgradeableComponent::WIRELESS_MODULE_SOFTWARE, tamberInfo_.softwareVersion}};
}

DetectorType RxaAndTamberFirmwareCatalogFile::detectorType() const
{
    return rxaInfo_.detectorType;
}

namespace detail {

// Among files with the same entry the last one wins, but it takes the place of the first. With
// equal detector type and software version, hardware versions 0x0102 and 0x0202 share the low byte
// 0x02, so the list [0x0102, 0x0103, 0x0202] becomes [0x0202, 0x0103].
void keep_one_file_per_entry(std::vector<std::unique_ptr<IFirmwareCatalogFile>>& files)
{
    using Entry = std::tuple<DetectorType, Version, std::uint8_t>;
    std::map<Entry, std::size_t> placeOf;
    std::vector<std::unique_ptr<IFirmwareCatalogFile>> kept;
    for (auto& file : files) {
        auto const* catalogFile = dynamic_cast<RxaAndTamberFirmwareCatalogFile const*>(file.get());
        if (!catalogFile) {
            // A file of another type has no entry to compare, so it passes through and keeps its
            // turn in the order.
            kept.push_back(std::move(file));
            continue;
        }
        auto const& info = catalogFile->rxaInfo();
        // The catalog tells entries apart by the low byte of the hardware version alone.
        Entry const entry{info.detectorType, info.softwareVersion,
                          static_cast<std::uint8_t>(info.hardwareVersion & 0xFF)};
        // kept.size() is the place the file will get if it is pushed next. For a known entry
        // try_emplace changes nothing, and place still leads to the earlier file, which is then
        // overwritten.
        auto const [place, isNew] = placeOf.try_emplace(entry, kept.size());
        if (isNew)
            kept.push_back(std::move(file));
        else
            kept[place->second] = std::move(file);
    }
    // By now the pointers in files have been moved from and are null, so the list has to be
    // replaced as a whole.
    files = std::move(kept);
}

} // namespace detail

PellamFirmwareCatalogFile::PellamFirmwareCatalogFile(
    RxaFirmwareInfo const& rxaInfo, TamberFirmwareInfo const& tamberInfo, QString const& path,
    std::uint64_t graphicalAssetsBlockIndex,
    cvsw::cvbv3::pellam::v1::PellamControlPodHeader const& controlPodHeader)
    : RxaAndTamberFirmwareCatalogFile(rxaInfo, tamberInfo, path)
    , graphicalAssetsBlockIndex_(graphicalAssetsBlockIndex)
    , controlPodHeader_(controlPodHeader)
{
}

// The control-pod and graphical-assets block ids are fixed, while the two CPU block ids come from
// the caller. PellamFirmwareImageExtractor uses PELLAM_CPUAPP_BLOCK_ID and PELLAM_CPUNET_BLOCK_ID
// for those.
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
    // Named so that it lives until the function returns and spans both passes over the container,
    // the one for the pairs and the one for the assets; an unnamed temporary would end at once.
    detail::SharedContainerLoad const sharedLoad(path);
    auto files = detail::unless_untrustworthy(path, [&] { return lastPairOfEachControlPod(path); });
    auto const graphicalAssets = graphicalAssetsParser_.parseFile(path);
    // Of the assets of one pairing id, the last is the one the catalog keeps.
    std::map<cvsw::cvbv3::PairingId, std::uint64_t> lastOfPairing;
    // Later blocks overwrite earlier ones: assets for id P in block 3, Q in block 4 and P in block
    // 7 leave P at 7 and Q at 4.
    for (auto const& assets : graphicalAssets)
        lastOfPairing[assets.pairingId] = assets.blockIndex;
    std::vector<std::unique_ptr<IFirmwareCatalogFile>> combined;
    for (auto const& file : files) {
        auto const* pellam = dynamic_cast<PellamFirmwareCatalogFile const*>(file.get());
        if (!pellam) {
            qDebug() << "failed cast of IFirmwareCatalogFile to PellamFirmwareCatalogFile";
            continue;
        }
        // A pair without matching assets is left out, so no provisional index gets past this loop,
        // and a container without readable assets gives an empty result.
        auto const assets = lastOfPairing.find(pellam->controlPodHeader().pairingId);
        if (assets != lastOfPairing.end())
            combined.push_back(std::make_unique<PellamFirmwareCatalogFile>(
                pellam->rxaInfo(), pellam->tamberInfo(), path, assets->second));
    }
    // Thinning has to follow the join. If two images share an entry and only the earlier has
    // assets, the later is already gone and the earlier survives; the other way round, the later
    // would replace it and then be dropped, leaving nothing.
    detail::keep_one_file_per_entry(combined);
    return combined;
}

void PellamFirmwareFileParser::makeCatalogFile(
    std::vector<std::unique_ptr<IFirmwareCatalogFile>>& out, QString const& path,
    RxaFirmwareInfo const& rxaInfo, TamberFirmwareInfo const& tamberInfo,
    cvsw::cvbv3::pellam::v1::PellamControlPodHeader const& controlPodHeader)
{
    // The 0 only fills the index until parseFile has found the assets; the header goes along
    // because the search needs its pairing id.
    out.push_back(
        std::make_unique<PellamFirmwareCatalogFile>(rxaInfo, tamberInfo, path, 0, controlPodHeader));
}

} // namespace fwup
