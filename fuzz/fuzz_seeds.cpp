// Writes the seeds that the program's own writers and the test fixtures make into <corpus folder>/<target>/:
// run it on fuzz/corpus/ when a format, a writer or the default keys change.
#include "fuzz/firmware_description.h"
#include "fwup/connection/detector_location.h"
#include "fwup/core/global_registries.h"
#include "fwup/firmware/filesystem_firmware_catalog.h"
#include "fwup/firmware/pellam_catalog_manager.h"
#include "fwup/firmware/pellam_firmware_file_parser.h"
#include "fwup/identification/detector_record_file.h"
#include "fwup/identification/tcp_detector_locator.h"
#include "fwup/identification/usb_id_field.h"
#include "tests/support/containers/container_builder.h"
#include "tests/support/fake_update_service.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

using cvsw::cvbv3::block_type_id;
using cvu::fuzz::key_of;
using cvu::test::ContainerBuilder;
using cvu::test::DeclaredBlock;

struct Seed {
    QString name;
    QByteArray bytes;
};

QByteArray read_file(QString const& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

DeclaredBlock block(cvsw::cvbv3::BlockTypeId const& id, QByteArray const& header, int imageLength)
{
    return {id, header, QByteArray(imageLength, '\x5C'), cvu::test::pellam_block_key(id)};
}

QByteArray pellam_container()
{
    auto const pod = block(block_type_id("PLLMCP01"), cvu::test::revisioned_metadata_header({}), 300);
    return ContainerBuilder()
        .add(pod)
        .add(block(block_type_id("PLLMOSA1"), cvu::test::revisioned_metadata_header({}), 40))
        .add(block(block_type_id("PLLMOSN1"), cvu::test::short_metadata_header({}), 0))
        .add(block(block_type_id("GRAPHAS1"), cvu::test::short_metadata_header({}), 33))
        .build();
}

std::vector<Seed> container_seeds()
{
    auto const pellam = pellam_container();
    auto const pod = block(block_type_id("PLLMCP01"), cvu::test::revisioned_metadata_header({}), 300);
    return {
        {"pellam.cvb", pellam},
        {"empty.cvb", ContainerBuilder().build()},
        {"control_pod.cvb", ContainerBuilder().add(pod).build()},
        {"altered_payload.cvb", cvu::test::damaged(pellam, cvu::test::Damage::ALTERED_PAYLOAD, 1)},
    };
}

std::vector<Seed> metadata_header_seeds()
{
    return {
        {"revisioned", cvu::test::revisioned_metadata_header({})},
        {"short", cvu::test::short_metadata_header({})},
    };
}

// The first byte chooses: even for a file as it is, odd for a container description.
std::vector<Seed> firmware_file_seeds()
{
    auto firmware = cvu::fuzz::pellam_firmware();
    auto twoPods = firmware;
    twoPods.push_back({0, {2, 6, 0}, 0b110, 0x21, 7, 10});
    auto unpaired = firmware;
    unpaired[1].pairing = 0x22;
    return {
        {"pellam.cvb", '\0' + pellam_container()},
        {"described_pellam", '\1' + cvu::fuzz::write_description(firmware)},
        {"described_two_pods", '\1' + cvu::fuzz::write_description(twoPods)},
        {"described_unpaired", '\1' + cvu::fuzz::write_description(unpaired)},
    };
}

// The manifest the catalog writes when it takes the firmware in that the manifest target keeps a copy of.
std::vector<Seed> catalog_manifest_seeds()
{
    using namespace fwup;
    QTemporaryDir folder;
    QString const containerPath = folder.filePath(QStringLiteral("firmware.cvb"));
    QFile container(containerPath);
    if (!container.open(QIODevice::WriteOnly) ||
        container.write(cvu::fuzz::build_container(cvu::fuzz::pellam_firmware())) < 0)
        return {};
    container.close();
    legacy_catalog_manager_registry() = {QSharedPointer<PellamCatalogManager>::create()};
    PellamFirmwareFileParser parser(key_of(PELLAM_CONTROL_POD_BLOCK_ID), key_of(GRAPHICAL_ASSETS_BLOCK_ID),
                                    PELLAM_CPUAPP_BLOCK_ID, PELLAM_CPUNET_BLOCK_ID,
                                    key_of(PELLAM_CPUAPP_BLOCK_ID), key_of(PELLAM_CPUNET_BLOCK_ID));
    QDir const catalogFolder(folder.filePath(QStringLiteral("catalog")));
    {
        FilesystemFirmwareCatalog catalog(catalogFolder);
        for (auto const& file : parser.parseFile(containerPath))
            catalog.addOrUpdateFirmware(*file);
    }
    legacy_catalog_manager_registry().clear();
    return {{"written_by_the_catalog",
             read_file(catalogFolder.filePath(QStringLiteral("firmware_file_catalog.json")))}};
}

std::vector<Seed> record_file_seeds()
{
    QTemporaryDir folder;
    QString const path = folder.filePath(fwup::DETECTOR_RECORD_FILE_NAME);
    fwup::update_detector_serial_number_and_name(path, QStringLiteral("PL0012345"), QStringLiteral("12345"),
                                                 QStringLiteral("Pellam"));
    fwup::update_detector_serial_number_and_name(path, QStringLiteral("PL0099999"), QStringLiteral("99999"),
                                                 QStringLiteral("?Pellam"));
    fwup::DeviceIdentity pod;
    pod.serialNumber = QStringLiteral("PL0012345");
    pod.userVerificationCode = 12345;
    pod.hardwareVersion = 1;
    pod.softwareVersion = fwup::Version{2, 5, 0};
    fwup::DeviceIdentity tamber;
    tamber.serialNumber = QStringLiteral("TB0000001");
    tamber.softwareVersion = fwup::Version{1, 7, 0};
    fwup::update_system_identity_json(path, QStringLiteral("Pellam"), {pod, tamber});
    return {{"written_by_the_identifier", read_file(path)}};
}

std::vector<Seed> location_seeds()
{
    using fwup::usb_id_field;
    QString const hid = QStringList{QStringLiteral("HID"), usb_id_field(0x1A2B), usb_id_field(0x1111),
                                    QStringLiteral("IOService:/AppleACPIPlatformExpert/XHC1@14")}
                            .join(QStringLiteral("::"));
    QStringList locations{
        hid,
        fwup::TAMBER_TUNNEL_LOCATION_PREFIX + hid,
        QStringList{QStringLiteral("HID"), usb_id_field(0x1A2B), usb_id_field(0x1110),
                    QStringLiteral("USB_1a2b_1110_14100000")}
            .join(QStringLiteral("::")),
        QStringList{QStringLiteral("SRL"), usb_id_field(0x1A2B), usb_id_field(0x2222),
                    QStringLiteral("cu.usbmodem1"), QStringLiteral("/dev/cu.usbmodem1")}
            .join(QStringLiteral("::")),
        QStringLiteral("VK_M2M::{0f8fad5b-d9cb-469f-a165-70867728950e}::127.0.0.1::5000"),
        QStringLiteral("CVX::/Volumes/DETECTOR::UPDATE.CVX"),
    };
    locations += fwup::TcpDetectorLocator(QStringLiteral("192.168.1.10"), 5000).getConnectedDetectors();
    std::vector<Seed> seeds;
    for (qsizetype i = 0; i < locations.size(); ++i)
        seeds.push_back({QStringLiteral("location_%1").arg(i), locations[i].toUtf8()});
    return seeds;
}

// The forms byte, the "/update" body's length and that body, then the "/detcode" body.
QByteArray service_answers(QByteArray const& update, QByteArray const& segment)
{
    return QByteArray(1, '\0') + static_cast<char>(update.size() >> 8) +
           static_cast<char>(update.size() & 0xFF) + update + segment;
}

std::vector<Seed> update_service_seeds()
{
    cvu::test::FakeUpdateService const service(QStringLiteral("Pellam"), QByteArray(300, '\x42'));
    auto const offer = cvu::test::callback_wrapped({{"update", true},
                                                    {"appsize", 300},
                                                    {"totalsegments", service.totalSegments()},
                                                    {"detver", "2.5.0"},
                                                    {"podver", "1.7.0"}});
    return {
        {"one_segment", service_answers(offer, cvu::test::callback_wrapped(service.segmentAnswer(1)))},
        {"missing_segment", service_answers(offer, cvu::test::callback_wrapped(service.segmentAnswer(2)))},
        {"no_update", service_answers(cvu::test::callback_wrapped({{"update", false},
                                                                   {"appsize", 0},
                                                                   {"totalsegments", 0},
                                                                   {"detver", "0.0.0"},
                                                                   {"podver", "0.0.0"}}),
                                      {})},
    };
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    QDir const corpus(QString::fromLocal8Bit(argv[1]));
    struct Target {
        char const* name;
        std::vector<Seed> seeds;
    };
    Target const targets[] = {
        {"fuzz_cvb_container", container_seeds()},
        {"fuzz_metadata_headers", metadata_header_seeds()},
        {"fuzz_firmware_file_parsers", firmware_file_seeds()},
        {"fuzz_catalog_manifest", catalog_manifest_seeds()},
        {"fuzz_detector_record_file", record_file_seeds()},
        {"fuzz_detector_location", location_seeds()},
        {"fuzz_update_service_answers", update_service_seeds()},
    };
    for (auto const& target : targets) {
        QDir const folder(corpus.filePath(QLatin1String(target.name)));
        if (!folder.mkpath(QStringLiteral(".")) || target.seeds.empty()) {
            std::fprintf(stderr, "no seeds for %s\n", target.name);
            return 1;
        }
        for (auto const& seed : target.seeds) {
            QFile out(folder.filePath(seed.name));
            if (seed.bytes.isEmpty() || !out.open(QIODevice::WriteOnly) ||
                out.write(seed.bytes) != seed.bytes.size()) {
                std::fprintf(stderr, "cannot write %s/%s\n", target.name, qPrintable(seed.name));
                return 1;
            }
        }
    }
    return 0;
}
