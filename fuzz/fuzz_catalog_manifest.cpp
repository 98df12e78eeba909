// The catalog manifest is read back from the data folder at every start, whatever a crash, a full disk or
// another program left there. The input is the manifest of a catalog folder that also holds the copy of a
// Pellam firmware container; the catalog is opened, asked for firmware, given that container again and
// closed. Every offered firmware must name a copy inside the folder, and the container, once taken in, must
// be offered to the detector it suits.
#include "fuzz/firmware_description.h"
#include "fuzz/fuzz_support.h"
#include "fwup/core/global_registries.h"
#include "fwup/firmware/filesystem_firmware_catalog.h"
#include "fwup/firmware/pellam_block_types.h"
#include "fwup/firmware/pellam_catalog_manager.h"
#include "fwup/firmware/pellam_firmware_file_parser.h"
#include "fwup/identification/pellam_system_identity.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

using namespace fwup;
using cvu::fuzz::key_of;

// A Pellam detector whose control pod has `hardwareRevision`; the firmware's images suit revision 1.
PellamSystemIdentity detector(std::uint8_t hardwareRevision)
{
    RxaComponentIdentity pod;
    pod.softwareVersion = Version{1, 0, 0};
    pod.hardwareRevision = hardwareRevision;
    pod.serialNumber = QStringLiteral("P0001");
    pod.detectorType = DetectorType::PELLAM_MODEL_1;
    TamberComponentIdentity tamber;
    tamber.detectorType = DetectorType::PELLAM_MODEL_1;
    return PellamSystemIdentity(tamber, pod, DetectorType::PELLAM_MODEL_1);
}

struct Catalog {
    Catalog()
    {
        // A manifest that does not read is rebuilt from the copies the registered parsers read.
        auto const parser = QSharedPointer<PellamFirmwareFileParser>::create(
            key_of(PELLAM_CONTROL_POD_BLOCK_ID), key_of(GRAPHICAL_ASSETS_BLOCK_ID), PELLAM_CPUAPP_BLOCK_ID,
            PELLAM_CPUNET_BLOCK_ID, key_of(PELLAM_CPUAPP_BLOCK_ID), key_of(PELLAM_CPUNET_BLOCK_ID));
        global_firmware_file_parser_registry() = {parser};
        legacy_catalog_manager_registry() = {QSharedPointer<PellamCatalogManager>::create()};
        cvu::fuzz::write_file(containerPath, container);
        files = parser->parseFile(containerPath);
        if (files.size() != 1)
            std::abort();
    }

    QTemporaryDir folder;
    QString const catalogPath = folder.filePath(QStringLiteral("catalog"));
    QString const containerPath = folder.filePath(QStringLiteral("firmware.cvb"));
    QByteArray const container = cvu::fuzz::build_container(cvu::fuzz::pellam_firmware());
    QString const copyName =
        QString::fromLatin1(QCryptographicHash::hash(container, QCryptographicHash::Md5).toHex());
    std::vector<std::unique_ptr<IFirmwareCatalogFile>> files;
};

Catalog& catalog()
{
    static Catalog instance;
    return instance;
}

// Offered firmware must be a copy in the catalog folder, named by a digest and nothing else.
void expect_copies(std::vector<std::unique_ptr<IFirmwareCatalogFile>> const& offered, QDir const& folder)
{
    static QRegularExpression const digest(QStringLiteral("^[0-9a-f]{32}$"));
    for (auto const& file : offered) {
        QFileInfo const copy(file->path());
        if (copy.absoluteDir() != folder || !digest.match(copy.fileName()).hasMatch() || !copy.isFile())
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    cvu::fuzz::silence_logging();
    catalog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    auto& c = catalog();
    QDir folder(c.catalogPath);
    folder.removeRecursively();
    if (!folder.mkpath(QStringLiteral(".")))
        std::abort();
    cvu::fuzz::write_file(folder.filePath(c.copyName), c.container);
    cvu::fuzz::write_file(folder.filePath(QStringLiteral("firmware_file_catalog.json")),
                          cvu::fuzz::bytes_of(data, size));

    FilesystemFirmwareCatalog opened{folder};
    for (std::uint8_t revision : {0, 1, 2})
        expect_copies(opened.firmwareForDetector(detector(revision)), folder);
    if (!opened.addOrUpdateFirmware(*c.files.front()))
        return 0;
    auto const offered = opened.firmwareForDetector(detector(1));
    expect_copies(offered, folder);
    auto const copyPath = folder.absoluteFilePath(c.copyName);
    if (std::none_of(offered.begin(), offered.end(),
                     [&](auto const& file) { return file->path() == copyPath; }))
        std::abort();
    return 0;
}
