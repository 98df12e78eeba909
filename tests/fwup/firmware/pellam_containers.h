/*
 * Supplies the parts from which the firmware tests compose containers, and the parser and
 * extractor that read them back. Small helpers fill a header spec, join it with a block id, image
 * bytes and a key, and give a DeclaredBlock for a ContainerBuilder, where the order of adding sets
 * the block index. Parser and extractor draw their keys from the same key() helper with its
 * default set, so they fit blocks built with that default. Two scope guards change state shared by
 * the whole process, the TMPDIR variable and the block registry, and restore it when they end.
 */
#pragma once

#include "cvsw/cvbv3/block_registry.h"
#include "fwup/firmware/pellam_block_types.h"
#include "fwup/firmware/pellam_firmware_file_parser.h"
#include "fwup/firmware/pellam_image_extractor.h"
#include "tests/support/containers/container_builder.h"
#include "tests/support/message_capture.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <optional>

// Pellam firmware containers for the parser, extractor and catalog tests, made with the development keys.
namespace firmware_test {

using cvsw::cvbv3::PairingId;
using cvu::test::DeclaredBlock;
using cvu::test::RevisionedHeaderSpec;

// The bytes count up from the seed and wrap at 256: pairing(1) begins 1, 2, 3 and pairing(50)
// begins 50, 51, 52. The first byte is the seed itself, so different seeds give different ids.
inline PairingId pairing(std::uint8_t seed)
{
    PairingId id{};
    for (std::size_t i = 0; i < id.size(); ++i)
        id[i] = static_cast<std::uint8_t>(seed + i);
    return id;
}

// Byte i is the low eight bits of i * 31 + seed, so seed 1 gives 1, 32, 63 and so on. As 31 is
// odd, the pattern repeats only after 256 bytes, which exposes shifted or swapped pieces.
inline QByteArray image(qsizetype length, int seed)
{
    QByteArray bytes(length, '\0');
    for (qsizetype i = 0; i < length; ++i)
        bytes[i] = static_cast<char>(i * 31 + seed);
    return bytes;
}

inline fwup::BlockSecret key(fwup::BlockId const& id, cvu::test::KeySet set = cvu::test::KeySet::DEVELOPMENT)
{
    return cvu::test::pellam_block_key(id, set);
}

// Bit n of hardwareVersions stands for hardware version n, so 0b10 means version 1 and 0b1000
// means version 3.
inline RevisionedHeaderSpec revisioned(cvsw::cvbv3::SoftwareVersion version, std::uint32_t hardwareVersions,
                                       std::uint16_t compatibilityId, PairingId const& pairingId)
{
    RevisionedHeaderSpec spec;
    spec.softwareVersion = version;
    spec.supportedHardwareVersions = hardwareVersions;
    spec.compatibilityId = compatibilityId;
    spec.pairingId = pairingId;
    return spec;
}

using cvu::test::KeySet;

inline DeclaredBlock control_pod(RevisionedHeaderSpec const& spec, QByteArray const& bytes = {},
                                 KeySet set = KeySet::DEVELOPMENT)
{
    auto const id = fwup::PELLAM_CONTROL_POD_BLOCK_ID;
    return {id, cvu::test::revisioned_metadata_header(spec), bytes, key(id, set)};
}

inline DeclaredBlock cpu_app(RevisionedHeaderSpec const& spec, QByteArray const& bytes = {},
                             KeySet set = KeySet::DEVELOPMENT)
{
    auto const id = fwup::PELLAM_CPUAPP_BLOCK_ID;
    return {id, cvu::test::revisioned_metadata_header(spec), bytes, key(id, set)};
}

// Only the pairing id is set; the other header fields keep the spec's defaults. Unlike the
// revisioned blocks, these take no software version or hardware mask.
inline DeclaredBlock short_header_block(fwup::BlockId const& id, PairingId const& pairingId,
                                        QByteArray const& bytes, KeySet set = KeySet::DEVELOPMENT)
{
    cvu::test::ShortHeaderSpec spec;
    spec.pairingId = pairingId;
    return {id, cvu::test::short_metadata_header(spec), bytes, key(id, set)};
}

inline DeclaredBlock cpu_net(PairingId const& pairingId, QByteArray const& bytes = {},
                             KeySet set = KeySet::DEVELOPMENT)
{
    return short_header_block(fwup::PELLAM_CPUNET_BLOCK_ID, pairingId, bytes, set);
}

inline DeclaredBlock graphics(PairingId const& pairingId, QByteArray const& bytes = {},
                              KeySet set = KeySet::DEVELOPMENT)
{
    return short_header_block(fwup::GRAPHICAL_ASSETS_BLOCK_ID, pairingId, bytes, set);
}

// The same block with its metadata header's CRC wrong.
inline DeclaredBlock with_bad_header_crc(DeclaredBlock block)
{
    // XOR with a non-zero value changes the byte whatever it held, for example 0x00 to 0x5A. The
    // header must not be empty, or there is no last byte to change. The block was taken by value,
    // so the caller's copy stays intact.
    auto& last = block.metadataHeader[block.metadataHeader.size() - 1];
    last = static_cast<char>(last ^ 0x5A);
    return block;
}

inline fwup::PellamFirmwareFileParser pellam_parser()
{
    // The two Tamber ids stand between the key pairs. pellam_extractor() takes the same four keys
    // in the same order, without the ids.
    return {key(fwup::PELLAM_CONTROL_POD_BLOCK_ID), key(fwup::GRAPHICAL_ASSETS_BLOCK_ID),
            fwup::PELLAM_CPUAPP_BLOCK_ID,           fwup::PELLAM_CPUNET_BLOCK_ID,
            key(fwup::PELLAM_CPUAPP_BLOCK_ID),      key(fwup::PELLAM_CPUNET_BLOCK_ID)};
}

inline fwup::PellamFirmwareImageExtractor pellam_extractor()
{
    return {key(fwup::PELLAM_CONTROL_POD_BLOCK_ID), key(fwup::GRAPHICAL_ASSETS_BLOCK_ID),
            key(fwup::PELLAM_CPUAPP_BLOCK_ID), key(fwup::PELLAM_CPUNET_BLOCK_ID)};
}

// One complete Pellam firmware: a control pod for hardware version 1, version 6.1.0, with Tamber 1.4.2 for
// Tamber hardware version 3 and its graphical assets, each image distinct.
struct SinglePellamFirmware {
    // Lengths and seeds all differ, so an image that ends up in the wrong file already fails at
    // its first byte. The length 4097 is one more than 4096, so reading in pieces of 4096 leaves a
    // single byte.
    QByteArray controlPodImage = image(10000, 1);
    QByteArray cpuAppImage = image(5000, 2);
    QByteArray cpuNetImage = image(4097, 3);
    QByteArray graphicsImage = image(8192, 4);

    cvsw::cvbv3::SoftwareVersion controlPodVersion{6, 1, 0};
    cvsw::cvbv3::SoftwareVersion tamberVersion{1, 4, 2};

    cvu::test::ContainerBuilder builder(KeySet set = KeySet::DEVELOPMENT) const
    {
        cvu::test::ContainerBuilder builder;
        // The blocks get indexes 0 to 3 in this order, which tests rely on when they point at a
        // block. pairing(1) joins the control pod to the graphics and pairing(50) the two Tamber
        // blocks, while the shared compatibility id 7 joins control pod and CPUAPP.
        builder.add(control_pod(revisioned(controlPodVersion, 0b10, 7, pairing(1)), controlPodImage, set))
            .add(cpu_app(revisioned(tamberVersion, 0b1000, 7, pairing(50)), cpuAppImage, set))
            .add(cpu_net(pairing(50), cpuNetImage, set))
            .add(graphics(pairing(1), graphicsImage, set));
        return builder;
    }
};

// Stands in for the system's temporary folder while it lives, so a test sees every image file made.
class TemporaryFolderScope {
public:
    TemporaryFolderScope()
        : previous_(qgetenv("TMPDIR"))
    {
        // folder_ is already built as a member by now, so it lies in the former temporary folder.
        qputenv("TMPDIR", folder_.path().toLocal8Bit());
    }
    // Runs before folder_ is destroyed, so TMPDIR no longer names the folder when that is removed.
    ~TemporaryFolderScope() { qputenv("TMPDIR", previous_); }
    TemporaryFolderScope(TemporaryFolderScope const&) = delete;
    TemporaryFolderScope& operator=(TemporaryFolderScope const&) = delete;

    QStringList files() const { return QDir(folder_.path()).entryList(QDir::Files, QDir::Name); }

private:
    QTemporaryDir folder_;
    QByteArray previous_;
};

// Replaces a block type's generator factory while it lives; without a replacement the type is taken out of
// the block registry.
class BlockTypeOverride {
public:
    explicit BlockTypeOverride(fwup::BlockId const& id,
                               cvsw::cvbv3::AuthResponseGeneratorFactory replacement = {})
        : id_(id)
        , factory_(cvsw::cvbv3::globalBlockRegistry().at(id))
    {
        // The current factory was copied into factory_ beforehand, since both branches lose it
        // from the registry. An empty replacement tests false and selects removal.
        if (replacement)
            cvsw::cvbv3::globalBlockRegistry()[id] = std::move(replacement);
        else
            cvsw::cvbv3::globalBlockRegistry().erase(id);
    }
    // Assigning through the index works after either branch: it overwrites a replacement or adds
    // the erased entry again. Nested overrides of one type must end in reverse order, or an
    // outdated factory stays behind.
    ~BlockTypeOverride() { cvsw::cvbv3::globalBlockRegistry()[id_] = factory_; }
    BlockTypeOverride(BlockTypeOverride const&) = delete;
    BlockTypeOverride& operator=(BlockTypeOverride const&) = delete;

private:
    fwup::BlockId id_;
    cvsw::cvbv3::AuthResponseGeneratorFactory factory_;
};

// A file that cannot be opened gives an empty array, just like an empty file, so compare with a
// non-empty image to notice a missing one.
inline QByteArray contents_of(QString const& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A short write gives false as well. The parent folder must exist, since opening the file does not
// create it.
inline bool write_file(QString const& path, QByteArray const& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace firmware_test
