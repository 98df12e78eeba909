#pragma once

#include "cvsw/cvbv3/metadata_headers.h"
#include "fwup/firmware/rxa_and_tamber_image_extractor.h"

#include <QTemporaryFile>

namespace fwup {

// The four image files of a Pellam update: control pod, Tamber CPUAPP and CPUNET, graphical assets.
class PellamSystemUpdate : public RxaAndTamberSystemUpdate {
public:
    static constexpr char const* PELLAM_GRAPHICAL_ASSETS_TEMP_FIRMWARE = "ombrel-gfx.bin";

    // Takes the other update's files over and creates the graphical-assets file, empty.
    explicit PellamSystemUpdate(RxaAndTamberSystemUpdate&& other);

    QTemporaryFile const& graphicalAssetsFirmware() const { return graphicalAssetsFirmware_; }

private:
    QTemporaryFile graphicalAssetsFirmware_;
};

// The Pellam family's extractor: the images of a Pellam catalog file, in the order control pod, CPUAPP,
// CPUNET, graphical assets; the first failure gives no update and leaves no file behind.
class PellamFirmwareImageExtractor
    : public RxaAndTamberFirmwareImageExtractor<cvsw::cvbv3::pellam::v1::PellamControlPodHeader> {
public:
    PellamFirmwareImageExtractor(BlockSecret const& controlPodSecret,
                                 BlockSecret const& graphicalAssetsSecret, BlockSecret const& cpuAppSecret,
                                 BlockSecret const& cpuNetSecret);

    std::unique_ptr<ISystemUpdate> extractFirmware(IFirmwareCatalogFile const& file) override;

private:
    BlockTypeKey graphicalAssets_;
};

} // namespace fwup
