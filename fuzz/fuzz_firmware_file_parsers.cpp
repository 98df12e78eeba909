// Firmware files come from the application's folders, from drag and drop and from the update service. The
// first input byte chooses what the rest is: the file itself (even), or a description of a container that
// the test fixture's writer builds (odd), whose every block decrypts. The Pellam and the Tamber parser read
// the file, and each catalog file they return is extracted; from a described container, every one must
// extract, and each image file must hold the image of the block the catalog file names.
#include "fuzz/firmware_description.h"
#include "fuzz/fuzz_support.h"
#include "fwup/firmware/pellam_firmware_file_parser.h"
#include "fwup/firmware/pellam_image_extractor.h"
#include "fwup/firmware/tamber_firmware_file_parser.h"
#include "fwup/firmware/tamber_image_extractors.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <optional>

namespace {

using namespace fwup;
using cvu::fuzz::DescribedBlock;
using cvu::fuzz::key_of;

struct Firmware {
    PellamFirmwareFileParser pellamParser = cvu::fuzz::pellam_parser();
    TamberFirmwareFileParser tamberParser{DetectorType::PELLAM_MODEL_1, PELLAM_CPUAPP_BLOCK_ID,
                                          PELLAM_CPUNET_BLOCK_ID, key_of(PELLAM_CPUAPP_BLOCK_ID),
                                          key_of(PELLAM_CPUNET_BLOCK_ID)};
    PellamFirmwareImageExtractor pellamExtractor = cvu::fuzz::pellam_extractor();
    TamberFirmwareImageExtractor tamberExtractor{PELLAM_CPUAPP_BLOCK_ID, PELLAM_CPUNET_BLOCK_ID,
                                                 key_of(PELLAM_CPUAPP_BLOCK_ID),
                                                 key_of(PELLAM_CPUNET_BLOCK_ID)};
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("firmware.cvb"));
};

Firmware& firmware()
{
    static Firmware instance;
    return instance;
}

// The image file must hold the image of a block of `type` at `index`.
void expect_image(std::vector<DescribedBlock> const& blocks, std::uint64_t index, BlockId const& type,
                  QString const& imagePath)
{
    if (index >= blocks.size() || cvu::fuzz::DESCRIBED_BLOCK_TYPES[blocks[index].type] != type)
        std::abort();
    QFile image(imagePath);
    if (!image.open(QIODevice::ReadOnly) || image.readAll() != cvu::fuzz::image_of(blocks[index], index))
        std::abort();
}

// Parses the file and extracts every catalog file the parser returns; from a described container each must
// extract, and `expectImages` checks the images against the description.
template <typename CatalogFile, typename Update, typename Parser, typename Extractor, typename ExpectImages>
void parse_and_extract(Parser& parser, Extractor& extractor, bool described, ExpectImages expectImages)
{
    auto const& path = firmware().path;
    for (auto const& file : parser.parseFile(path)) {
        auto const* catalogFile = dynamic_cast<CatalogFile const*>(file.get());
        if (!catalogFile || file->path() != path)
            std::abort();
        auto const update = extractor.extractFirmware(*file);
        if (!described)
            continue;
        auto const* images = dynamic_cast<Update const*>(update.get());
        if (!images)
            std::abort();
        expectImages(*catalogFile, *images);
    }
}

void parse_and_extract(std::optional<std::vector<DescribedBlock>> const& described)
{
    auto& f = firmware();
    auto const expect = [&](std::uint64_t index, BlockId const& type, QString const& imagePath) {
        expect_image(*described, index, type, imagePath);
    };
    parse_and_extract<PellamFirmwareCatalogFile, PellamSystemUpdate>(
        f.pellamParser, f.pellamExtractor, described.has_value(), [&](auto const& file, auto const& images) {
            expect(file.rxaInfo().blockIndex, PELLAM_CONTROL_POD_BLOCK_ID,
                   images.controlPodFirmware().fileName());
            expect(file.tamberInfo().cpuAppBlockIndex, PELLAM_CPUAPP_BLOCK_ID,
                   images.tamberUpdate().cpuAppFirmware->fileName());
            expect(file.tamberInfo().cpuNetBlockIndex, PELLAM_CPUNET_BLOCK_ID,
                   images.tamberUpdate().cpuNetFirmware->fileName());
            expect(file.graphicalAssetsBlockIndex(), GRAPHICAL_ASSETS_BLOCK_ID,
                   images.graphicalAssetsFirmware().fileName());
        });
    parse_and_extract<TamberFirmwareCatalogFile, TamberSystemUpdate>(
        f.tamberParser, f.tamberExtractor, described.has_value(), [&](auto const& file, auto const& images) {
            expect(file.info().cpuAppBlockIndex, PELLAM_CPUAPP_BLOCK_ID,
                   images.tamberUpdate().cpuAppFirmware->fileName());
            expect(file.info().cpuNetBlockIndex, PELLAM_CPUNET_BLOCK_ID,
                   images.tamberUpdate().cpuNetFirmware->fileName());
        });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    cvu::fuzz::silence_logging();
    firmware();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::optional<std::vector<DescribedBlock>> described;
    if (data[0] % 2 == 1)
        described = cvu::fuzz::read_description(data + 1, size - 1);
    cvu::fuzz::write_file(firmware().path, described ? cvu::fuzz::build_container(*described)
                                                     : cvu::fuzz::bytes_of(data + 1, size - 1));
    parse_and_extract(described);
    return 0;
}
