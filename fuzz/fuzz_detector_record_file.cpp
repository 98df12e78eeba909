// The detector record file is read back from the data folder whatever state a crash or another program
// left it in. The input is that file; it is read, then a component record and a system record are written
// into it, each of which must be found again afterwards.
#include "fuzz/fuzz_support.h"
#include "fwup/core/detector_type.h"
#include "fwup/identification/detector_record_file.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>

namespace {

QString const SERIAL_NUMBER = QStringLiteral("PL0012345");
QString const RECORD_NAME = QStringLiteral("Pellam");

QTemporaryDir& folder()
{
    static QTemporaryDir instance;
    return instance;
}

fwup::DeviceIdentity pod()
{
    fwup::DeviceIdentity identity;
    identity.serialNumber = SERIAL_NUMBER;
    identity.userVerificationCode = 12345;
    identity.hardwareVersion = 1;
    identity.softwareVersion = fwup::Version{2, 5, 0};
    identity.moduleName = QStringLiteral("RXA");
    return identity;
}

bool holds_system(QJsonArray const& systems, QJsonObject const& module)
{
    return std::any_of(systems.begin(), systems.end(), [&](QJsonValue const& system) {
        auto const entry = system.toObject();
        return entry.value(QLatin1String("detectorType")).toString() == RECORD_NAME &&
               entry.value(QLatin1String("modules")).toArray() == QJsonArray{module};
    });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    cvu::fuzz::silence_logging();
    folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    // Whatever a previous input left beside the file goes with it.
    QDir records(folder().filePath(QStringLiteral("records")));
    records.removeRecursively();
    if (!records.mkpath(QStringLiteral(".")))
        std::abort();
    QString const path = records.filePath(fwup::DETECTOR_RECORD_FILE_NAME);
    cvu::fuzz::write_file(path, cvu::fuzz::bytes_of(data, size));

    fwup::loadJsonArrayOfSystems(path);
    auto const name = fwup::find_detector_name_by_serial_number(path, SERIAL_NUMBER);
    fwup::is_detector_type_speculative(name);
    fwup::detector_type_from_detector_name(name);

    fwup::update_detector_serial_number_and_name(path, SERIAL_NUMBER, QStringLiteral("12345"), RECORD_NAME);
    if (fwup::find_detector_name_by_serial_number(path, SERIAL_NUMBER) != RECORD_NAME)
        std::abort();
    fwup::update_system_identity_json(path, RECORD_NAME, {pod()});
    if (!holds_system(fwup::loadJsonArrayOfSystems(path), fwup::to_json(pod())))
        std::abort();
    return 0;
}
