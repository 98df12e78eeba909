/*
 * Builds container files for tests and damages them in controlled ways. ContainerBuilder collects
 * declared blocks, and writeTo wraps each one's metadata header and image in an encrypting data
 * source before CvbFile saves the whole; build does the same through a temporary file and returns
 * the bytes. The free functions supply what goes into a block, namely its key and a packed
 * metadata header. damaged works on finished bytes, finds its block through payload_position and
 * renews just those checksums that should still match.
 */
#include "tests/support/containers/container_builder.h"

#include "cvsw/cvbv3/container_crc.h"
#include "cvsw/cvbv3/cvb_file.h"
#include "cvsw/cvbv3/pellam_block_keys.h"
#include "cvsw/security/key_material.h"
#include "tests/support/containers/memory_sources.h"

#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

namespace cvu::test {

namespace {

using cvsw::cvbv3::block_type_id;
using cvsw::security::KeyMaterialId;

// A view without ownership, valid only while the byte array lives and is not changed.
std::span<std::uint8_t const> bytes_of(QByteArray const& bytes)
{
    return {reinterpret_cast<std::uint8_t const*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

// Writes the lowest length bytes, highest first: 0x0102 with length 2 gives 01 02. Higher bytes
// are dropped, and length must not exceed 8, the size of the value.
void append_big_endian(QByteArray& out, std::uint64_t value, int length)
{
    for (int i = length - 1; i >= 0; --i)
        out.append(static_cast<char>(value >> (8 * i)));
}

// Covers everything already in the array, so it must be the last step in building a header.
void append_crc(QByteArray& out)
{
    append_big_endian(out, cvsw::cvbv3::container_crc(bytes_of(out)), 4);
}

void put_little_endian(QByteArray& out, qsizetype offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[offset + i] = static_cast<char>(value >> (8 * i));
}

// Reads from the highest byte down: 10 01 00 00 gives 0x110, or 272. The cast to an unsigned byte
// stops values from 0x80 up from being sign-extended over the upper bits.
std::uint32_t little_endian_at(QByteArray const& bytes, qsizetype offset)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<std::uint8_t>(bytes[offset + i]);
    return value;
}

std::uint32_t crc_of(QByteArray const& bytes, qsizetype offset, qsizetype length)
{
    return cvsw::cvbv3::container_crc(
        bytes_of(bytes).subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length)));
}

// XOR with a value other than zero always changes the byte, whatever it held.
void flip(QByteArray& bytes, qsizetype offset)
{
    bytes[offset] = static_cast<char>(bytes[offset] ^ 0x5A);
}

// Supplies 0, 1, 2 and so on, wrapping after 255, so that containers come out repeatable. The
// counter is shared, so copies of the callable continue one sequence and don't each restart at 0.
cvsw::cvbv3::EncryptDataSource::RandomSource counting_random()
{
    auto next = std::make_shared<std::uint8_t>(0);
    return [next](std::uint8_t* buffer, std::size_t length) {
        for (std::size_t i = 0; i < length; ++i)
            buffer[i] = (*next)++;
    };
}

} // namespace

// Looks the type up in a fixed table and opens the key material of the chosen set. Any id outside
// the table throws, so a new block type needs a row here.
Key pellam_block_key(cvsw::cvbv3::BlockTypeId const& id, KeySet set)
{
    namespace pellam = cvsw::cvbv3::pellam;
    namespace gfx = cvsw::cvbv3::gfx;
    struct Row {
        cvsw::cvbv3::BlockTypeId id;
        KeyMaterialId production;
        KeyMaterialId development;
    };
    static constexpr Row ROWS[] = {
        {block_type_id("PLLMCP01"), pellam::PELLAM_CONTROL_POD_PRODUCTION_SECRET_OBS,
         pellam::PELLAM_CONTROL_POD_DEVELOPMENT_SECRET_OBS},
        {block_type_id("GRAPHAS1"), gfx::GRAPHICAL_ASSETS_PRODUCTION_SECRET_OBS,
         gfx::GRAPHICAL_ASSETS_DEVELOPMENT_SECRET_OBS},
        {block_type_id("PLLMOSA1"), pellam::PELLAM_OSTREL_CPUAPP_PRODUCTION_SECRET_OBS,
         pellam::PELLAM_OSTREL_CPUAPP_DEVELOPMENT_SECRET_OBS},
        {block_type_id("PLLMOSN1"), pellam::PELLAM_OSTREL_CPUNET_PRODUCTION_SECRET_OBS,
         pellam::PELLAM_OSTREL_CPUNET_DEVELOPMENT_SECRET_OBS},
    };
    for (auto const& row : ROWS)
        if (row.id == id)
            return cvsw::security::key_material_key(set == KeySet::PRODUCTION ? row.production
                                                                              : row.development);
    throw std::invalid_argument("Not a Pellam block type.");
}

// Packs the fields without padding, numbers big-endian, so the pairing id begins at byte 15 (4 + 3
// + 4 + 4). Each version part takes one byte. The order of the appends is the layout.
QByteArray revisioned_metadata_header(RevisionedHeaderSpec const& spec)
{
    QByteArray out;
    append_big_endian(out, spec.headerVersion, 4);
    out.append(static_cast<char>(spec.softwareVersion.major));
    out.append(static_cast<char>(spec.softwareVersion.minor));
    out.append(static_cast<char>(spec.softwareVersion.patch));
    append_big_endian(out, spec.supportedHardwareVersions, 4);
    append_big_endian(out, spec.extendedHeaderVersion, 4);
    out.append(reinterpret_cast<char const*>(spec.pairingId.data()), spec.pairingId.size());
    append_big_endian(out, spec.compatibilityId, 2);
    append_crc(out);
    return out;
}

QByteArray short_metadata_header(ShortHeaderSpec const& spec)
{
    QByteArray out;
    append_big_endian(out, spec.headerVersion, 4);
    out.append(reinterpret_cast<char const*>(spec.pairingId.data()), spec.pairingId.size());
    append_crc(out);
    return out;
}

// Blocks are written in the order they are added, which is also the index that payload_position
// and damaged count by.
ContainerBuilder& ContainerBuilder::add(DeclaredBlock block)
{
    blocks_.push_back(std::move(block));
    return *this;
}

ContainerBuilder& ContainerBuilder::setBuildDescription(std::string description)
{
    buildDescription_ = std::move(description);
    return *this;
}

ContainerBuilder& ContainerBuilder::setRandomSource(cvsw::cvbv3::EncryptDataSource::RandomSource random)
{
    random_ = std::move(random);
    return *this;
}

QString ContainerBuilder::writeTo(QString const& folder, QString const& name) const
{
    auto const path = folder + QLatin1Char('/') + name;
    // One source serves all blocks of a file. The default is made anew for each call, so every
    // write starts its sequence at 0.
    auto const random = random_ ? random_ : counting_random();
    cvsw::cvbv3::CvbFile file;
    for (auto const& declared : blocks_) {
        auto block = file.addBlock();
        block->header().setBlockId(declared.id);
        block->header().setBuildDescription(declared.buildDescription);
        // The metadata header goes in front of the image and is encrypted with it as one
        // plaintext.
        auto plaintext = std::make_shared<ByteArrayDataSource>(declared.metadataHeader + declared.image);
        auto encrypt = std::make_shared<cvsw::cvbv3::EncryptDataSource>(plaintext, random);
        encrypt->setSecret(declared.key);
        auto generator = declared.generator;
        // A generator given with the block takes precedence; otherwise the registry's factory
        // makes a new one for the block's type.
        if (!generator) {
            auto const found = cvsw::cvbv3::globalBlockRegistry().find(declared.id);
            if (found == cvsw::cvbv3::globalBlockRegistry().end())
                throw std::invalid_argument("Block type is not registered.");
            generator = found->second();
        }
        encrypt->registerAuthGenerator(generator);
        block->setDataSource(encrypt);
    }
    file.mainHeader().setBuildDescription(buildDescription_);
    if (!file.saveToFile(path.toStdString()))
        throw std::runtime_error("Cannot write the test container.");
    return path;
}

QByteArray ContainerBuilder::build() const
{
    // Declared before the file, so the file is closed before the folder is removed.
    QTemporaryDir folder;
    QFile written(writeTo(folder.path(), QStringLiteral("container.cvb")));
    if (!written.open(QIODevice::ReadOnly))
        throw std::runtime_error("Cannot read the test container back.");
    return written.readAll();
}

// The blocks get an id but no data source or key. A count of 0 adds no block at all.
QString write_empty_block_container(QString const& path, cvsw::cvbv3::BlockTypeId const& id,
                                    std::uint32_t count)
{
    cvsw::cvbv3::CvbFile file;
    for (std::uint32_t i = 0; i < count; ++i)
        file.addBlock()->header().setBlockId(id);
    if (!file.saveToFile(path.toStdString()))
        throw std::runtime_error("Cannot write the test container.");
    return path;
}

// Steps over the 256-byte main header, then over 88 header bytes plus the payload for each earlier
// block. If block 0 holds 100 bytes, block 1 starts at 256 + 88 + 100 = 444 and its payload at
// 532. The index is not checked, so the block must exist.
PayloadPosition payload_position(QByteArray const& container, int index)
{
    qsizetype header = 256;
    for (int i = 0; i < index; ++i)
        header += 88 + little_endian_at(container, header + 12);
    return {header, header + 88, little_endian_at(container, header + 12)};
}

// Works on its own copy, so the caller's container stays intact. The block position is read before
// any change, which means the block must exist even for damage to the main header.
QByteArray damaged(QByteArray container, Damage damage, int blockIndex)
{
    auto const block = payload_position(container, blockIndex);
    switch (damage) {
    case Damage::MAIN_HEADER_CRC:
        // Byte 12 lies within the 188 bytes the main header's checksum covers, and that checksum
        // is left as it was.
        flip(container, 12);
        break;
    case Damage::CONTAINER_VERSION:
        put_little_endian(container, 76, 4);
        // Renewing the checksum leaves the changed version as the only thing to object to.
        put_little_endian(container, 188, crc_of(container, 0, 188));
        break;
    case Damage::BLOCK_HEADER_CRC:
        flip(container, block.headerOffset + 20);
        break;
    case Damage::BLOCK_DATA_CRC:
        flip(container, block.payloadOffset);
        break;
    case Damage::TRUNCATED:
        container.chop(1);
        break;
    case Damage::ALTERED_PAYLOAD:
        // Needs a payload of at least 32 bytes. Both checksums are renewed, so neither of them
        // reveals the change.
        flip(container, block.payloadOffset + block.payloadLength - 32);
        put_little_endian(container, block.headerOffset + 16,
                          crc_of(container, block.payloadOffset, block.payloadLength));
        // Must come after the data checksum, which is stored at byte 16 and so belongs to the 84
        // bytes summed here.
        put_little_endian(container, block.headerOffset + 84, crc_of(container, block.headerOffset, 84));
        break;
    }
    return container;
}

} // namespace cvu::test
