#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// The metadata header at the front of each decrypted payload (big-endian, protected by the container
// CRC). Two layouts exist; each header type is one of them with its own version message.
namespace cvsw::cvbv3 {

using PairingId = std::array<std::uint8_t, 32>;

struct SoftwareVersion {
    std::uint8_t major = 0;
    std::uint8_t minor = 0;
    std::uint8_t patch = 0;
};

// The common product part of the revisioned headers.
struct ProductMetadataHeader {
    static constexpr std::size_t SERIALISED_LENGTH = 11;

    std::uint32_t headerVersion = 0;
    SoftwareVersion softwareVersion;
    // Bit n set: the image supports hardware version n.
    std::uint32_t supportedHardwareVersions = 0;
};

struct RevisionedHeaderFields {
    ProductMetadataHeader product;
    std::uint32_t extendedHeaderVersion = 0;
    PairingId pairingId{};
    std::uint16_t compatibilityId = 0;
    std::uint32_t headerCrc = 0;
};

struct ShortHeaderFields {
    std::uint32_t headerVersion = 0;
    PairingId pairingId{};
    std::uint32_t headerCrc = 0;
};

// Parse and check a serialised header: the version fields as they are read, then the CRC. Each throws
// std::runtime_error; `versionMessage` is the header type's own version message.
RevisionedHeaderFields parse_revisioned_header(std::span<std::uint8_t const> bytes,
                                               char const* versionMessage);
ShortHeaderFields parse_short_header(std::span<std::uint8_t const> bytes, char const* versionMessage);

// Product metadata, extended version, pairing id, compatibility id and CRC: 53 bytes.
template <typename ExtendedFields, int Revision>
struct RevisionedProductMetadataHeader : RevisionedHeaderFields {
    static constexpr std::size_t METADATA_SERIALISED_LENGTH = 53;

    static RevisionedProductMetadataHeader parse(std::span<std::uint8_t const> bytes)
    {
        return {parse_revisioned_header(bytes, ExtendedFields::VERSION_MESSAGE)};
    }
};

// Version, pairing id and CRC: 40 bytes.
template <typename Kind>
struct ShortMetadataHeader : ShortHeaderFields {
    static constexpr std::size_t METADATA_SERIALISED_LENGTH = 40;

    static ShortMetadataHeader parse(std::span<std::uint8_t const> bytes)
    {
        return {parse_short_header(bytes, Kind::VERSION_MESSAGE)};
    }
};

namespace pellam::v1 {
struct PellamControlPodExtendedHeaderFields {
    static constexpr char const* VERSION_MESSAGE = "Mis-matched block Pellam CP header version.";
};
using PellamControlPodHeader = RevisionedProductMetadataHeader<PellamControlPodExtendedHeaderFields, 1>;
} // namespace pellam::v1

namespace tamber::v1 {
struct TamberCpuAppExtendedHeaderFields {
    static constexpr char const* VERSION_MESSAGE = "Mis-matched block Tamber CPUAPP header version.";
};
using TamberCpuAppHeader = RevisionedProductMetadataHeader<TamberCpuAppExtendedHeaderFields, 1>;

struct TamberCpuNetKind {
    static constexpr char const* VERSION_MESSAGE = "Mis-matched block for CPUNET header version.";
};
using TamberCpuNetHeaderFields = ShortMetadataHeader<TamberCpuNetKind>;
} // namespace tamber::v1

namespace gfx::v1 {
struct GraphicalAssetsKind {
    static constexpr char const* VERSION_MESSAGE = "Mis-matched block for Graphical Assets header version.";
};
using GraphicalAssetsHeaderFields = ShortMetadataHeader<GraphicalAssetsKind>;
} // namespace gfx::v1

} // namespace cvsw::cvbv3
