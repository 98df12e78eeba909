// What the RO V2U API server answers a search for its devices, line by line as the locator's socket
// splits it: every device a usable list names must become a location that the RO V2U parser reads back
// to the same device, server and port.
#include "fuzz/fuzz_support.h"
#include "fwup/connection/detector_location.h"
#include "fwup/identification/vkm2m_api_detector_locator.h"

#include <QBuffer>
#include <QUuid>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    cvu::fuzz::silence_logging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    QByteArray answer = cvu::fuzz::bytes_of(data, size);
    QBuffer lines(&answer);
    lines.open(QIODevice::ReadOnly);
    while (lines.canReadLine()) {
        auto const read = fwup::read_device_list_line(lines.readLine());
        if (read.meaning != fwup::DeviceListLine::Meaning::DEVICE_LIST) {
            if (!read.deviceUuids.isEmpty())
                std::abort();
            continue;
        }
        for (auto const& uuid : read.deviceUuids) {
            fwup::VorlatCommanderLocationInfo location;
            if (!fwup::try_split_detector_location_string(
                    QStringLiteral("VK_M2M::%1::127.0.0.1::%2")
                        .arg(uuid)
                        .arg(fwup::VKM2MApiDetectorLocator::DEFAULT_SERVER_PORT),
                    location) ||
                location.deviceUuid != QUuid::fromString(uuid) || location.deviceUuid.isNull() ||
                location.host != QLatin1String("127.0.0.1") ||
                location.port != fwup::VKM2MApiDetectorLocator::DEFAULT_SERVER_PORT)
                std::abort();
        }
        // The search ends with the first usable list.
        return 0;
    }
    return 0;
}
