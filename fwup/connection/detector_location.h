#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>

// A detector location string names one way to reach one detector: a kind word and its fields, joined by
// "::". Locators write them; factories, connections and identifiers read them with the parsers below.
// Each parser returns false for a location of another kind or an invalid one (with a debug message for the
// latter); fields parsed before the failure may already have been written.
namespace fwup {

// HID::0x{vendor id}::0x{product id}::{device path as hidapi enumerates it}
struct HidLocationInfo {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    QString path;

    friend bool operator==(HidLocationInfo const&, HidLocationInfo const&) = default;
};

// SRL::0x{vendor id}::0x{product id}::{port name}::{system location}
struct SerialLocationInfo {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    QString portName;
    QString systemLocation;

    friend bool operator==(SerialLocationInfo const&, SerialLocationInfo const&) = default;
};

// TCP_CLIENT::{dotted-quad IPv4 address}::{port}
struct TcpLocationInfo {
    std::uint16_t port = 0;
    QHostAddress address;

    friend bool operator==(TcpLocationInfo const&, TcpLocationInfo const&) = default;
};

// VK_M2M::{device UUID}::{server host}::{server port}
struct VorlatCommanderLocationInfo {
    std::uint16_t port = 0;
    QString host;
    QUuid deviceUuid;

    friend bool operator==(VorlatCommanderLocationInfo const&, VorlatCommanderLocationInfo const&) = default;
};

enum class TunnelFacet : std::uint8_t {
    IN = 0,
    OUT = 1,
};

// TNLV3::{tunnel port}::{IN or OUT}::{forwarding port}::{inner location, itself containing "::"}
struct TunnelInfo {
    std::uint16_t tunnelPort = 0;
    std::uint16_t forwardingPort = 0;
    TunnelFacet facet = TunnelFacet::IN;
    QString innerLocation;

    friend bool operator==(TunnelInfo const&, TunnelInfo const&) = default;
};

// Put in front of a control pod's location, it names the wireless sub-system behind that pod.
inline QString const TAMBER_TUNNEL_LOCATION_PREFIX = QStringLiteral("TNLV3::1::OUT::0::");

// Four decimal octets of 0 to 255 joined by "."; leading zeros allowed.
bool is_dotted_quad_ipv4_address(QString const& text);

bool try_split_detector_location_string(QString const& location, HidLocationInfo& out);
bool try_split_detector_location_string(QString const& location, SerialLocationInfo& out);
bool try_split_detector_location_string(QString const& location, TcpLocationInfo& out);
bool try_split_detector_location_string(QString const& location, VorlatCommanderLocationInfo& out);
bool try_split_detector_location_string(QString const& location, TunnelInfo& out);

// Strict validators for a family that wants to vet locations: the parts of a valid location, else empty.
namespace hid {
// The device path must have the USB_{vendor}_{product}_{location id} form.
QStringList split_and_validate_detector_location_string(QString const& location);
} // namespace hid

namespace msd {
// CVX::/{folder}::{file name}.CVX
QStringList split_and_validate_detector_location_string(QString const& location);
} // namespace msd

} // namespace fwup
