/*
 * Reads the Tamber firmware out of a container file by walking the block headers twice, once for
 * CPUAPP and once for CPUNET images, and joining the two lists on the pairing id. The CPUAPP
 * record supplies the software version, compatibility id and hardware version; the CPUNET record
 * supplies just its block index. TamberFirmwareFileParser holds the block ids and secrets for
 * these walks and either wraps each joined record in a catalog file or hands out the plain
 * records.
 */
#include "fwup/firmware/tamber_firmware_file_parser.h"

#include "fwup/firmware/container_blocks.h"

#include <map>

namespace fwup {

namespace detail {

namespace {

constexpr auto TAMBER_BLOCK_FAILURE = "Failed to parse RXA metadata:";

} // namespace

std::vector<CpuAppFirmwareInfo> parse_cpu_app_firmware_info(QString const& path, BlockId const& blockId,
                                                            BlockSecret const& secret)
{
    std::vector<CpuAppFirmwareInfo> records;
    BlockWalk const walk{blockId, "Misconfiguration to handle Tamber CPUAPP firmware", QtDebugMsg,
                         TAMBER_BLOCK_FAILURE};
    for_each_block_header<cvsw::cvbv3::tamber::v1::TamberCpuAppHeader>(
        path, walk, secret, [&](std::size_t index, auto const& header) {
            for_each_supported_hardware_version(
                path, index, header.product.supportedHardwareVersions, [&](std::uint32_t hardwareVersion) {
                    // A block supporting versions 0 and 2 gives two records that differ only in
                    // hardwareVersion. The fields are filled by position, and the last two are
                    // both uint32_t, so swapping them would still compile.
                    records.push_back({index, header.pairingId, to_version(header.product.softwareVersion),
                                       header.compatibilityId, hardwareVersion});
                });
        });
    return records;
}

std::vector<CpuNetFirmwareInfo> parse_cpu_net_firmware_info(QString const& path, BlockId const& blockId,
                                                            BlockSecret const& secret)
{
    std::vector<CpuNetFirmwareInfo> records;
    BlockWalk const walk{blockId, "Cannot find auth response generator for CPUNET Block.", QtDebugMsg,
                         TAMBER_BLOCK_FAILURE};
    for_each_block_header<cvsw::cvbv3::tamber::v1::TamberCpuNetHeaderFields>(
        path, walk, secret, [&](std::size_t index, auto const& header) {
            records.push_back({index, header.pairingId});
        });
    return records;
}

} // namespace detail

std::vector<TamberFirmwareInfo>
parse_file_for_tamber_firmware_info(QString const& path, DetectorType detectorType,
                                    BlockId const& cpuAppBlockId, BlockId const& cpuNetBlockId,
                                    BlockSecret const& cpuAppSecret, BlockSecret const& cpuNetSecret)
{
    // A named local lives until the function returns and so spans both walks; an unnamed temporary
    // would be gone after this statement.
    detail::SharedContainerLoad const sharedLoad(path);
    return detail::unless_untrustworthy(path, [&] {
        auto const cpuApps = detail::parse_cpu_app_firmware_info(path, cpuAppBlockId, cpuAppSecret);
        auto const cpuNets = detail::parse_cpu_net_firmware_info(path, cpuNetBlockId, cpuNetSecret);
        // Of the CPUNET images of one pairing id, the first in block order.
        std::map<cvsw::cvbv3::PairingId, std::uint64_t> partnerOf;
        // try_emplace keeps the first index for an id, where assigning through operator[] would
        // keep the last. With CPUNET blocks 4 and 7 sharing an id, a matching CPUAPP in block 2 is
        // paired with 4, and 7 is left out.
        for (auto const& cpuNet : cpuNets)
            partnerOf.try_emplace(cpuNet.pairingId, cpuNet.blockIndex);
        std::vector<TamberFirmwareInfo> firmware;
        for (auto const& cpuApp : cpuApps) {
            // find leaves the map unchanged for an unpaired id, whereas operator[] would insert
            // block index 0 as its partner.
            auto const partner = partnerOf.find(cpuApp.pairingId);
            if (partner == partnerOf.end())
                continue;
            // The order of the values matters: both block indexes have the same type, so
            // exchanging them would go unnoticed by the compiler.
            firmware.push_back({cpuApp.blockIndex, partner->second, detectorType, cpuApp.softwareVersion,
                                cpuApp.compatibilityId, cpuApp.hardwareVersion});
        }
        return firmware;
    });
}

TamberFirmwareCatalogFile::TamberFirmwareCatalogFile(TamberFirmwareInfo const& info, QString const& path)
    : info_(info)
    , path_(path)
{
}

QString TamberFirmwareCatalogFile::path() const
{
    return path_;
}

ComponentVersions TamberFirmwareCatalogFile::versions() const
{
    return {{UpgradeableComponent::WIRELESS_MODULE_SOFTWARE, info_.softwareVersion}};
}

DetectorType TamberFirmwareCatalogFile::detectorType() const
{
    return info_.detectorType;
}

TamberFirmwareFileParser::TamberFirmwareFileParser(DetectorType detectorType, BlockId const& cpuAppBlockId,
                                                   BlockId const& cpuNetBlockId,
                                                   BlockSecret const& cpuAppSecret,
                                                   BlockSecret const& cpuNetSecret)
    : detectorType_(detectorType)
    , cpuAppBlockId_(cpuAppBlockId)
    , cpuNetBlockId_(cpuNetBlockId)
    , cpuAppSecret_(cpuAppSecret)
    , cpuNetSecret_(cpuNetSecret)
{
}

std::vector<std::unique_ptr<IFirmwareCatalogFile>> TamberFirmwareFileParser::parseFile(QString const& path)
{
    std::vector<std::unique_ptr<IFirmwareCatalogFile>> files;
    // The files share one path and are told apart by the block indexes and hardware version in
    // their info.
    for (auto const& info : firmwareInfo(path))
        files.push_back(std::make_unique<TamberFirmwareCatalogFile>(info, path));
    return files;
}

std::vector<TamberFirmwareInfo> TamberFirmwareFileParser::firmwareInfo(QString const& path) const
{
    // No result is kept in the parser, so each call walks the blocks again.
    return parse_file_for_tamber_firmware_info(path, detectorType_, cpuAppBlockId_, cpuNetBlockId_,
                                               cpuAppSecret_, cpuNetSecret_);
}

} // namespace fwup
