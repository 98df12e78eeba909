#pragma once

#include "fwup/contracts/firmware_catalog_file.h"
#include "fwup/contracts/firmware_file_parser.h"
#include "fwup/core/detector_type.h"
#include "fwup/core/version.h"
#include "fwup/firmware/block_type_key.h"
#include "fwup/firmware/container_blocks.h"
#include "fwup/firmware/tamber_firmware_file_parser.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace fwup {

// One control-pod image of a container, for one hardware version.
struct RxaFirmwareInfo {
    std::uint64_t blockIndex = 0;
    DetectorType detectorType = DetectorType::NONE;
    Version softwareVersion;
    // One set bit of the header's supported hardware versions, 0 to 31.
    std::uint32_t hardwareVersion = 0;
};

// A control-pod image together with a Tamber firmware made for it.
class RxaAndTamberFirmwareCatalogFile : public IFirmwareCatalogFile {
public:
    RxaAndTamberFirmwareCatalogFile(RxaFirmwareInfo const& rxaInfo, TamberFirmwareInfo const& tamberInfo,
                                    QString const& path);

    QString path() const override;
    // The control-pod and the Tamber software.
    ComponentVersions versions() const override;
    DetectorType detectorType() const override;
    RxaFirmwareInfo const& rxaInfo() const { return rxaInfo_; }
    TamberFirmwareInfo const& tamberInfo() const { return tamberInfo_; }

private:
    RxaFirmwareInfo rxaInfo_;
    TamberFirmwareInfo tamberInfo_;
    QString path_;
};

namespace detail {

// Of the files that stand for one catalog entry, of one control-pod version and hardware version, the last,
// in the place of the first; a file of another kind stands for itself.
void keep_one_file_per_entry(std::vector<std::unique_ptr<IFirmwareCatalogFile>>& files);

} // namespace detail

// Combines the control-pod images of a container with the Tamber firmware of equal compatibility id.
template <typename Header> class RxaAndTamberFirmwareFileParser : public FirmwareFileParser {
public:
    RxaAndTamberFirmwareFileParser(DetectorType detectorType, BlockId const& controlPodBlockId,
                                   BlockSecret const& controlPodSecret, TamberFirmwareFileParser tamberParser)
        : detectorType_(detectorType)
        , controlPodBlockId_(controlPodBlockId)
        , controlPodSecret_(controlPodSecret)
        , tamberParser_(std::move(tamberParser))
    {
    }

    // One catalog file per catalog entry: the catalog keeps one entry per control-pod version and hardware
    // version, so of the pairs that share both only the last, in the order control-pod record, then Tamber
    // firmware, is made, in the place of the first. Nothing of a container with an altered block.
    std::vector<std::unique_ptr<IFirmwareCatalogFile>> parseFile(QString const& path) override
    {
        detail::SharedContainerLoad const sharedLoad(path);
        return detail::unless_untrustworthy(path, [&] {
            auto files = lastPairOfEachControlPod(path);
            detail::keep_one_file_per_entry(files);
            return files;
        });
    }

    virtual void makeCatalogFile(std::vector<std::unique_ptr<IFirmwareCatalogFile>>& out, QString const& path,
                                 RxaFirmwareInfo const& rxaInfo, TamberFirmwareInfo const& tamberInfo,
                                 Header const& /*controlPodHeader*/)
    {
        out.push_back(std::make_unique<RxaAndTamberFirmwareCatalogFile>(rxaInfo, tamberInfo, path));
    }

protected:
    // For each control-pod record, in order, the last Tamber firmware of its compatibility id, which of all
    // its pairs is the one the catalog keeps; a record without one gives nothing.
    std::vector<std::unique_ptr<IFirmwareCatalogFile>> lastPairOfEachControlPod(QString const& path)
    {
        std::vector<std::unique_ptr<IFirmwareCatalogFile>> out;
        auto const controlPods = controlPodRecords(path);
        auto const tamberFirmware = tamberParser_.firmwareInfo(path);
        std::unordered_map<std::uint32_t, TamberFirmwareInfo const*> lastOfCompatibility;
        for (auto const& tamber : tamberFirmware)
            lastOfCompatibility[tamber.compatibilityId] = &tamber;
        for (auto const& controlPod : controlPods) {
            auto const tamber = lastOfCompatibility.find(controlPod.header.compatibilityId);
            if (tamber != lastOfCompatibility.end())
                makeCatalogFile(out, path, controlPod.info, *tamber->second, controlPod.header);
        }
        return out;
    }

private:
    struct ControlPodRecord {
        RxaFirmwareInfo info;
        Header header;
    };

    std::vector<ControlPodRecord> controlPodRecords(QString const& path) const
    {
        std::vector<ControlPodRecord> records;
        detail::BlockWalk const walk{controlPodBlockId_, "Misconfiguration to handle firmware", QtWarningMsg,
                                     "Failed to create blockReader: "};
        detail::for_each_block_header<Header>(
            path, walk, controlPodSecret_, [&](std::size_t index, Header const& header) {
                detail::for_each_supported_hardware_version(
                    path, index, header.product.supportedHardwareVersions,
                    [&](std::uint32_t hardwareVersion) {
                        records.push_back(
                            {{index, detectorType_, detail::to_version(header.product.softwareVersion),
                              hardwareVersion},
                             header});
                    });
            });
        return records;
    }

    DetectorType detectorType_;
    BlockId controlPodBlockId_;
    BlockSecret controlPodSecret_;
    TamberFirmwareFileParser tamberParser_;
};

} // namespace fwup
