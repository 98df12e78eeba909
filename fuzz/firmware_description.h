#pragma once

#include "fwup/firmware/pellam_block_types.h"
#include "fwup/firmware/pellam_firmware_file_parser.h"
#include "fwup/firmware/pellam_image_extractor.h"
#include "tests/support/containers/container_builder.h"

#include <QByteArray>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

// A fuzz input that describes a Pellam container block by block, for the test fixture's container writer to
// build. Every block of such a container decrypts and its metadata header parses, so the fuzzer explores
// how the parsers pair blocks up rather than the checks that refuse damaged files.
namespace cvu::fuzz {

inline constexpr fwup::BlockId DESCRIBED_BLOCK_TYPES[] = {
    fwup::PELLAM_CONTROL_POD_BLOCK_ID,
    fwup::PELLAM_CPUAPP_BLOCK_ID,
    fwup::PELLAM_CPUNET_BLOCK_ID,
    fwup::GRAPHICAL_ASSETS_BLOCK_ID,
};

struct DescribedBlock {
    // An index into DESCRIBED_BLOCK_TYPES.
    std::uint8_t type = 0;
    cvsw::cvbv3::SoftwareVersion softwareVersion;
    std::uint32_t supportedHardwareVersions = 0;
    // The pairing id's first byte; the rest is zero.
    std::uint8_t pairing = 0;
    std::uint16_t compatibilityId = 0;
    std::uint8_t imageLength = 0;
};

// One record per block: type, version (3 bytes), hardware versions (4, big-endian), pairing, compatibility id
// (2, big-endian), image length.
inline constexpr std::size_t DESCRIBED_BLOCK_LENGTH = 12;
inline constexpr std::size_t MOST_DESCRIBED_BLOCKS = 8;

inline std::vector<DescribedBlock> read_description(std::uint8_t const* data, std::size_t size)
{
    std::vector<DescribedBlock> blocks;
    for (; size >= DESCRIBED_BLOCK_LENGTH && blocks.size() < MOST_DESCRIBED_BLOCKS;
         data += DESCRIBED_BLOCK_LENGTH, size -= DESCRIBED_BLOCK_LENGTH) {
        DescribedBlock block;
        block.type = static_cast<std::uint8_t>(data[0] % std::size(DESCRIBED_BLOCK_TYPES));
        block.softwareVersion = {data[1], data[2], data[3]};
        block.supportedHardwareVersions = std::uint32_t{data[4]} << 24 | std::uint32_t{data[5]} << 16 |
                                          std::uint32_t{data[6]} << 8 | data[7];
        block.pairing = data[8];
        block.compatibilityId = static_cast<std::uint16_t>(data[9] << 8 | data[10]);
        block.imageLength = data[11];
        blocks.push_back(block);
    }
    return blocks;
}

// A whole Pellam firmware: control pod and Tamber images for the hardware versions given (version 1 unless
// told), paired with each other and with the graphical assets.
inline std::vector<DescribedBlock> pellam_firmware(cvsw::cvbv3::SoftwareVersion pod = {2, 5, 0},
                                                   cvsw::cvbv3::SoftwareVersion tamber = {1, 7, 0},
                                                   std::uint32_t hardwareVersions = 0b10)
{
    constexpr std::uint16_t compatibility = 7;
    constexpr std::uint8_t pairing = 0x21;
    return {
        {0, pod, hardwareVersions, pairing, compatibility, 64},
        {1, tamber, hardwareVersions, pairing, compatibility, 40},
        {2, {}, 0, pairing, 0, 33},
        {3, {}, 0, pairing, 0, 20},
    };
}

inline QByteArray write_description(std::vector<DescribedBlock> const& blocks)
{
    QByteArray out;
    for (auto const& block : blocks) {
        auto const hardware = block.supportedHardwareVersions;
        for (auto const byte : {block.type, block.softwareVersion.major, block.softwareVersion.minor,
                                block.softwareVersion.patch, static_cast<std::uint8_t>(hardware >> 24),
                                static_cast<std::uint8_t>(hardware >> 16),
                                static_cast<std::uint8_t>(hardware >> 8), static_cast<std::uint8_t>(hardware),
                                block.pairing, static_cast<std::uint8_t>(block.compatibilityId >> 8),
                                static_cast<std::uint8_t>(block.compatibilityId), block.imageLength})
            out.append(static_cast<char>(byte));
    }
    return out;
}

// The image the block at `index` carries, different for every block, so that an extraction of the wrong
// block shows.
inline QByteArray image_of(DescribedBlock const& block, std::size_t index)
{
    QByteArray image(block.imageLength, Qt::Uninitialized);
    for (qsizetype i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>(index * 37 + static_cast<std::size_t>(i) * 11 + 5);
    return image;
}

// The development key of each block type, read from the key material once.
inline test::Key const& key_of(fwup::BlockId const& id)
{
    static std::map<fwup::BlockId, test::Key> const keys = [] {
        std::map<fwup::BlockId, test::Key> result;
        for (auto const& type : DESCRIBED_BLOCK_TYPES)
            result.emplace(type, test::pellam_block_key(type));
        return result;
    }();
    return keys.at(id);
}

inline QByteArray build_container(std::vector<DescribedBlock> const& blocks)
{
    test::ContainerBuilder builder;
    for (std::size_t index = 0; index < blocks.size(); ++index) {
        auto const& block = blocks[index];
        cvsw::cvbv3::PairingId pairingId{};
        pairingId[0] = block.pairing;
        auto const id = DESCRIBED_BLOCK_TYPES[block.type];
        bool const revisioned = id == fwup::PELLAM_CONTROL_POD_BLOCK_ID || id == fwup::PELLAM_CPUAPP_BLOCK_ID;
        QByteArray const header = revisioned
                                      ? test::revisioned_metadata_header(
                                            {.softwareVersion = block.softwareVersion,
                                             .supportedHardwareVersions = block.supportedHardwareVersions,
                                             .pairingId = pairingId,
                                             .compatibilityId = block.compatibilityId})
                                      : test::short_metadata_header({.pairingId = pairingId});
        builder.add({id, header, image_of(block, index), key_of(id)});
    }
    return builder.build();
}

// The Pellam parser and image extractor with the development keys.
inline fwup::PellamFirmwareFileParser pellam_parser()
{
    using namespace fwup;
    return {key_of(PELLAM_CONTROL_POD_BLOCK_ID),
            key_of(GRAPHICAL_ASSETS_BLOCK_ID),
            PELLAM_CPUAPP_BLOCK_ID,
            PELLAM_CPUNET_BLOCK_ID,
            key_of(PELLAM_CPUAPP_BLOCK_ID),
            key_of(PELLAM_CPUNET_BLOCK_ID)};
}

inline fwup::PellamFirmwareImageExtractor pellam_extractor()
{
    using namespace fwup;
    return {key_of(PELLAM_CONTROL_POD_BLOCK_ID), key_of(GRAPHICAL_ASSETS_BLOCK_ID),
            key_of(PELLAM_CPUAPP_BLOCK_ID), key_of(PELLAM_CPUNET_BLOCK_ID)};
}

} // namespace cvu::fuzz
