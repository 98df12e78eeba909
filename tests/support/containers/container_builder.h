#pragma once

#include "cvsw/cvbv3/auth_response_generator.h"
#include "cvsw/cvbv3/block_registry.h"
#include "cvsw/cvbv3/encrypt_data_source.h"
#include "cvsw/cvbv3/metadata_headers.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Builds CVB v3 containers for tests with the library's own writer, and damages them on purpose.
namespace cvu::test {

using Key = std::array<std::uint8_t, 32>;

enum class KeySet { PRODUCTION, DEVELOPMENT };

// The default Pellam block key of "PLLMCP01", "GRAPHAS1", "PLLMOSA1" or "PLLMOSN1" from the key material.
Key pellam_block_key(cvsw::cvbv3::BlockTypeId const& id, KeySet set = KeySet::DEVELOPMENT);

// A serialised 53-byte revisioned metadata header; a wrong `headerCrc` is kept when `fixCrc` is false.
struct RevisionedHeaderSpec {
    std::uint32_t headerVersion = 1;
    cvsw::cvbv3::SoftwareVersion softwareVersion{1, 2, 3};
    std::uint32_t supportedHardwareVersions = 0b10;
    std::uint32_t extendedHeaderVersion = 1;
    cvsw::cvbv3::PairingId pairingId{};
    std::uint16_t compatibilityId = 7;
};
QByteArray revisioned_metadata_header(RevisionedHeaderSpec const& spec);

// A serialised 40-byte short metadata header.
struct ShortHeaderSpec {
    std::uint32_t headerVersion = 1;
    cvsw::cvbv3::PairingId pairingId{};
};
QByteArray short_metadata_header(ShortHeaderSpec const& spec);

struct DeclaredBlock {
    cvsw::cvbv3::BlockTypeId id;
    QByteArray metadataHeader;
    QByteArray image;
    Key key;
    // The registry's generator of `id` when empty.
    std::shared_ptr<cvsw::cvbv3::AuthResponseGenerator> generator = {};
    std::string buildDescription = "test block";
};

class ContainerBuilder {
public:
    ContainerBuilder& add(DeclaredBlock block);
    ContainerBuilder& setBuildDescription(std::string description);
    // The crypto headers' random bytes; a fixed counting sequence unless set.
    ContainerBuilder& setRandomSource(cvsw::cvbv3::EncryptDataSource::RandomSource random);

    QByteArray build() const;
    // Writes the container into `folder` and returns its path.
    QString writeTo(QString const& folder, QString const& name) const;

private:
    std::vector<DeclaredBlock> blocks_;
    std::string buildDescription_ = "test container";
    cvsw::cvbv3::EncryptDataSource::RandomSource random_;
};

// Writes a container of `count` blocks of type `id` with no payload: every block passes the container's
// checks, and none can be decrypted. Returns the path.
QString write_empty_block_container(QString const& path, cvsw::cvbv3::BlockTypeId const& id,
                                    std::uint32_t count);

enum class Damage {
    MAIN_HEADER_CRC,   // a main-header byte changed, its CRC left as it was
    CONTAINER_VERSION, // version 4, with a matching main-header CRC
    BLOCK_HEADER_CRC,  // a block-header description byte changed, its CRC left as it was
    BLOCK_DATA_CRC,    // a payload byte changed, the block's data CRC left as it was
    TRUNCATED,         // the file's last byte removed
    ALTERED_PAYLOAD,   // a byte of the final cipher block changed, with every CRC made to match
};
QByteArray damaged(QByteArray container, Damage damage, int blockIndex = 0);

// Where block `index`'s payload starts and how long it is in a well-formed container.
struct PayloadPosition {
    qsizetype headerOffset;
    qsizetype payloadOffset;
    qsizetype payloadLength;
};
PayloadPosition payload_position(QByteArray const& container, int index);

} // namespace cvu::test
