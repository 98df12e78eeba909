// Detector location strings come from locators, from the record of an interrupted installation and from
// whatever a family registration hands on: every parser and validator takes any text.
#include "fuzz/fuzz_support.h"
#include "fwup/connection/detector_location.h"

#include <QString>

#include <cstdlib>

namespace {

// A parser that accepts must give back fields that make sense of the text.
template <typename Record, typename Check> void parse(QString const& location, Check check)
{
    Record record;
    if (fwup::try_split_detector_location_string(location, record))
        check(record);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    cvu::fuzz::silence_logging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    QString const location =
        QString::fromUtf8(reinterpret_cast<char const*>(data), static_cast<qsizetype>(size));
    parse<fwup::HidLocationInfo>(location, [&](auto const& hid) {
        if (!location.endsWith(hid.path))
            std::abort();
    });
    parse<fwup::SerialLocationInfo>(location, [](auto const&) {});
    parse<fwup::TcpLocationInfo>(location, [](auto const& tcp) {
        if (tcp.address.protocol() != QAbstractSocket::IPv4Protocol)
            std::abort();
    });
    parse<fwup::VorlatCommanderLocationInfo>(location, [](auto const& commander) {
        if (commander.deviceUuid.isNull())
            std::abort();
    });
    parse<fwup::TunnelInfo>(location, [&](auto const& tunnel) {
        if (tunnel.innerLocation.isEmpty() || !location.endsWith(tunnel.innerLocation))
            std::abort();
    });
    for (auto const& parts : {fwup::hid::split_and_validate_detector_location_string(location),
                              fwup::msd::split_and_validate_detector_location_string(location)})
        if (!parts.isEmpty() && parts.join(QStringLiteral("::")) != location)
            std::abort();
    return 0;
}
