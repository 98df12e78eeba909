// Writes the seeds that the program's own writers and the test fixtures make into <corpus folder>/<target>/:
// run it on fuzz/corpus/ when a format, a writer or the default keys change.
#include "cvsw/security/key_material.h"
#include "cvsw/vorlat/control/control_message.h"
#include "cvsw/vorlat/dle16_escaped_codec.h"
#include "cvsw/vorlat/frame_portal.h"
#include "cvsw/vorlat/hid/hid_api.h"
#include "cvsw/vorlat/mcobs1_codec.h"
#include "cvsw/vorlat/seven_e_demarcated_codec.h"
#include "fuzz/control_commands.h"
#include "fuzz/detector_conversation.h"
#include "fuzz/detector_installation.h"
#include "fuzz/firmware_description.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/virtual_clock.h"
#include "fwup/connection/detector_location.h"
#include "fwup/core/global_registries.h"
#include "fwup/core/updater_status.h"
#include "fwup/firmware/filesystem_firmware_catalog.h"
#include "fwup/firmware/pellam_catalog_manager.h"
#include "fwup/firmware/pellam_firmware_file_parser.h"
#include "fwup/identification/detector_record_file.h"
#include "fwup/identification/tcp_detector_locator.h"
#include "fwup/identification/usb_id_field.h"
#include "tests/support/containers/container_builder.h"
#include "tests/support/emulated_pellam_detector.h"
#include "tests/support/emulated_replies.h"
#include "tests/support/fake_hid_bus.h"
#include "tests/support/fake_update_service.h"
#include "tests/support/vorlat_test_doubles.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

namespace {

using cvsw::cvbv3::block_type_id;
using cvu::test::ContainerBuilder;
using cvu::test::DeclaredBlock;

// One corpus file. `name` becomes the file name in the target's folder, so it must be unique
// within one target, or the later seed replaces the earlier. `bytes` must not be empty, because
// main refuses to write such a seed.
struct Seed {
    QString name;
    QByteArray bytes;
};

// The key is looked up by the id the block declares, so the two cannot drift apart. An
// `imageLength` of 0 is allowed and gives an empty image, as the PLLMOSN1 block below has.
DeclaredBlock block(cvsw::cvbv3::BlockTypeId const& id, QByteArray const& header, int imageLength)
{
    return {id, header, QByteArray(imageLength, '\x5C'), cvu::test::pellam_block_key(id)};
}

// Four blocks of four types, shared by the container seeds and the firmware file seeds. The image
// lengths 300, 40, 0 and 33 put an empty image among filled ones.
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

// Four containers as files and one description, each behind the byte that chooses between them.
// That byte is added as a char on purpose: '\0' puts one zero byte in front, whereas the string
// "\0" would be read as an empty C string and add nothing.
std::vector<Seed> container_seeds()
{
    auto const pellam = pellam_container();
    auto const pod = block(block_type_id("PLLMCP01"), cvu::test::revisioned_metadata_header({}), 300);
    // A described block: its type, its header's fields without the CRC, its image's length and bytes.
    auto const described = [](char type, QByteArray const& header, QByteArray const& image) {
        // `chopped(4)` drops the CRC that closes the header. The image's length takes one byte, so
        // an image described here may have at most 255 bytes. For the "net" block the record is
        // the byte 2, the header's fields, the byte 3 and then the three letters.
        return type + header.chopped(4) + static_cast<char>(image.size()) + image;
    };
    auto const revisioned = cvu::test::revisioned_metadata_header({});
    auto const paired = cvu::test::short_metadata_header({});
    // The first byte chooses: even for a file as it is, odd for a description of its blocks.
    return {
        {"pellam.cvb", '\0' + pellam},
        {"empty.cvb", '\0' + ContainerBuilder().build()},
        {"control_pod.cvb", '\0' + ContainerBuilder().add(pod).build()},
        {"altered_payload.cvb", '\0' + cvu::test::damaged(pellam, cvu::test::Damage::ALTERED_PAYLOAD, 1)},
        {"described_pellam", '\1' + described(0, revisioned, QByteArray(40, 'p')) +
                                 described(1, revisioned, QByteArray(30, 'a')) + described(2, paired, "net") +
                                 described(3, paired, QByteArray(20, 'g')) + described(4, paired, "other")},
    };
}

// Both header layouts come in both forms, so that the target starts with an input for its plain
// path and for its described path in each layout. The last four bytes are cut only from the
// described ones, since a plain header must bring its own CRC.
std::vector<Seed> metadata_header_seeds()
{
    // The first byte chooses: even for the bytes as they are, odd for the fields, whose CRC the target adds.
    return {
        {"revisioned", '\0' + cvu::test::revisioned_metadata_header({})},
        {"short", '\0' + cvu::test::short_metadata_header({})},
        {"revisioned_fields", '\1' + cvu::test::revisioned_metadata_header({}).chopped(4)},
        {"short_fields", '\1' + cvu::test::short_metadata_header({}).chopped(4)},
    };
}

// The first byte chooses: even for a file as it is, odd for a container description.
std::vector<Seed> firmware_file_seeds()
{
    // The variants are copies that each change one thing: one gets a further block at the end, the
    // other a different pairing value in its second block. The rest stays equal to the plain
    // firmware, so a difference in how the parsers treat them comes from that change alone.
    auto firmware = cvu::fuzz::pellam_firmware();
    auto twoPods = firmware;
    twoPods.push_back({0, {2, 6, 0}, 0b110, 0x21, 7, 10});
    auto unpaired = firmware;
    // The index is not checked, so `pellam_firmware()` has to describe at least two blocks.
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
    // Holds both the container and the catalog, and is deleted with all its contents on return.
    // The manifest is therefore read into the seed while the folder still exists.
    QTemporaryDir folder;
    QString const containerPath = folder.filePath(QStringLiteral("firmware.cvb"));
    QFile container(containerPath);
    if (!container.open(QIODevice::WriteOnly) ||
        container.write(cvu::fuzz::build_container(cvu::fuzz::pellam_firmware())) < 0)
        return {};
    // Closing writes out what QFile still buffers. Without it the parser, which opens the file by
    // its path, could find it incomplete.
    container.close();
    // This replaces the whole content of a registry shared by the process. It has to be filled
    // before the catalog is made, and it is cleared afterwards so that the builders that run later
    // do not find this manager in it.
    legacy_catalog_manager_registry() = {QSharedPointer<PellamCatalogManager>::create()};
    auto parser = cvu::fuzz::pellam_parser();
    QDir const catalogFolder(folder.filePath(QStringLiteral("catalog")));
    {
        // The block ends the catalog's life before the registry is cleared and the manifest is
        // read, so whatever its destructor does still finds the registry filled and is over before
        // the reading.
        FilesystemFirmwareCatalog catalog(catalogFolder);
        for (auto const& file : parser.parseFile(containerPath))
            catalog.addOrUpdateFirmware(*file);
    }
    legacy_catalog_manager_registry().clear();
    return {{"written_by_the_catalog",
             cvu::fuzz::read_file(catalogFolder.filePath(QStringLiteral("firmware_file_catalog.json")))}};
}

// The file is made only through the program's own update functions, starting in an empty folder,
// so the seed follows the format when those functions change.
std::vector<Seed> record_file_seeds()
{
    QTemporaryDir folder;
    QString const path = folder.filePath(fwup::DETECTOR_RECORD_FILE_NAME);
    fwup::update_detector_serial_number_and_name(path, QStringLiteral("PL0012345"), QStringLiteral("12345"),
                                                 QStringLiteral("Pellam"));
    // A second detector under its own serial number gives a search by serial number more than one
    // entry to tell apart. Its name differs from the first one only by the leading question mark.
    fwup::update_detector_serial_number_and_name(path, QStringLiteral("PL0099999"), QStringLiteral("99999"),
                                                 QStringLiteral("?Pellam"));
    fwup::DeviceIdentity pod;
    pod.serialNumber = QStringLiteral("PL0012345");
    pod.userVerificationCode = 12345;
    pod.hardwareVersion = 1;
    pod.softwareVersion = fwup::Version{2, 5, 0};
    // Unlike `pod`, this module leaves its verification code and hardware version at their
    // defaults, so the system record holds one fuller and one sparser module.
    fwup::DeviceIdentity tamber;
    tamber.serialNumber = QStringLiteral("TB0000001");
    tamber.softwareVersion = fwup::Version{1, 7, 0};
    // The pod in this system record has the serial number of the first record above, so the file
    // names the same detector in both kinds of record.
    fwup::update_system_identity_json(path, QStringLiteral("Pellam"), {pod, tamber});
    return {{"written_by_the_identifier", cvu::fuzz::read_file(path)}};
}

std::vector<Seed> location_seeds()
{
    using fwup::usb_id_field;
    // Also used behind the tunnel prefix below, so that the tunnel seed carries a complete HID
    // location as its inner one.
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
    // The TCP form is taken from its locator instead of being spelled out, so this seed follows
    // the program when the form changes.
    locations += fwup::TcpDetectorLocator(QStringLiteral("192.168.1.10"), 5000).getConnectedDetectors();
    std::vector<Seed> seeds;
    // The number is the position in the list: location_0 is the plain HID location and location_1
    // the tunnelled one. A location inserted further up renames all that follow it, and files of
    // an earlier run under names no longer used stay in the folder.
    for (qsizetype i = 0; i < locations.size(); ++i)
        seeds.push_back({QStringLiteral("location_%1").arg(i), locations[i].toUtf8()});
    return seeds;
}

// The forms byte, the "/update" body's length and that body, then the "/detcode" body.
QByteArray service_answers(QByteArray const& update, QByteArray const& segment)
{
    // The length is written in two bytes, high byte first: 300 is 0x012C and gives 0x01, 0x2C. A
    // body of more than 65535 bytes would not fit. The second body needs no length, as it runs to
    // the end of the input.
    return QByteArray(1, '\0') + static_cast<char>(update.size() >> 8) +
           static_cast<char>(update.size() & 0xFF) + update + segment;
}

std::vector<Seed> update_service_seeds()
{
    // The 300 bytes given to the service and the `appsize` of 300 in the offer belong together and
    // must be changed together. The segment count is asked of the service, so it follows by
    // itself.
    cvu::test::FakeUpdateService const service(QStringLiteral("Pellam"), QByteArray(300, '\x42'));
    auto const offer = cvu::test::callback_wrapped({{"update", true},
                                                    {"appsize", 300},
                                                    {"totalsegments", service.totalSegments()},
                                                    {"detver", "2.5.0"},
                                                    {"podver", "1.7.0"}});
    // The first two seeds share one offer and differ only in the segment the service is asked for,
    // 1 or 2. The third offers nothing, so its second body is empty and the input ends with the
    // first.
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

// A window geometry as Qt saves one: its magic number and version, the frame and normal rectangles, the
// screen, the maximised and full-screen flags, the screen's width and the geometry.
QByteArray window_geometry()
{
    // The casts fix the width of every field: a bare literal would be streamed as a 32-bit int and
    // shift all that follows. With 16 bytes for each rectangle the fields take 4 + 2 + 2 + 16 + 16
    // + 4 + 1 + 1 + 4 + 16 = 66 bytes. Pinning the stream version keeps the encoding from changing
    // with the Qt release in use.
    QByteArray geometry;
    QDataStream out(&geometry, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_0);
    out << quint32(0x1D9D0CB) << quint16(3) << quint16(0) << QRect(10, 10, 800, 600)
        << QRect(10, 30, 800, 580) << qint32(0) << quint8(0) << quint8(0) << qint32(1280)
        << QRect(10, 30, 800, 580);
    return geometry;
}

// Settings files as start-up writes them, with "DATA_FOLDER" and "HOME_FOLDER" for the folders the target
// makes: values start-up takes, and values it must refuse.
std::vector<Seed> start_settings_seeds()
{
    using cvsw::security::KeyMaterialEncoding;
    // The setting names come from the program's own table, one entry for each encoding, so the
    // seeds stay right when entries are renamed. Only the names are used: the values written under
    // them are made up below.
    auto const table = cvsw::security::key_material_table();
    // An entry of length 0 is passed over because the value below is built to the entry's length
    // and would come out empty.
    auto const hex = std::find_if(table.begin(), table.end(), [](auto const& entry) {
        return entry.encoding == KeyMaterialEncoding::HEX && entry.length > 0;
    });
    auto const text = std::find_if(table.begin(), table.end(), [](auto const& entry) {
        return entry.encoding == KeyMaterialEncoding::TEXT;
    });
    // An empty list is how a builder reports failure: main stops with an error at a target without
    // seeds.
    if (hex == table.end() || text == table.end())
        return {};
    // May start uninitialised because the loop sets every byte to its own index. A length of 4
    // gives the bytes 0 to 3, written to the settings as "00010203", two digits for each byte.
    QByteArray counting(static_cast<qsizetype>(hex->length), Qt::Uninitialized);
    for (qsizetype i = 0; i < counting.size(); ++i)
        counting[i] = static_cast<char>(i);
    struct Values {
        char const* name;
        std::vector<std::pair<char const*, QVariant>> values;
    };
    // The refused file spoils each value in its own way: a letter for a number, a path for a
    // language, a local file for a server, and a hex value whose second character is no hex digit.
    Values const files[] = {
        {"taken",
         {{"clean_shutdown", false},
          {"last_log_file_path", "DATA_FOLDER/log_2"},
          {"log_file_number", 3},
          {"language", "de"},
          {"update_server", "https://update.example.invalid/"},
          {"NSAppSleepDisabled", true},
          {"window_geometry", window_geometry()},
          {hex->settingsKey, QString::fromLatin1(counting.toHex())},
          {text->settingsKey, "a site's label"}}},
        {"refused",
         {{"clean_shutdown", false},
          {"last_log_file_path", "HOME_FOLDER/outside/notes.txt"},
          {"log_file_number", "x"},
          {"language", "../de"},
          {"update_server", "file:///HOME_FOLDER/outside/notes.txt"},
          {"window_geometry", QByteArray("not a geometry")},
          {hex->settingsKey, "0g"},
          {text->settingsKey, ""}}},
        {"linked_log", {{"clean_shutdown", false}, {"last_log_file_path", "DATA_FOLDER/log_4"}}},
    };
    std::vector<Seed> seeds;
    for (auto const& [name, values] : files) {
        // A new folder for each file, so that QSettings starts with no file and no value is
        // carried over from the one before.
        QTemporaryDir folder;
        auto const path = folder.filePath(QStringLiteral("settings.conf"));
        {
            // QSettings may hold changes back until it is destroyed. The block ends before the
            // file is opened for reading, so that all values are in it by then.
            QSettings settings(path, QSettings::IniFormat);
            for (auto const& [key, value] : values)
                settings.setValue(QLatin1String(key), value);
        }
        QFile written(path);
        if (!written.open(QIODevice::ReadOnly))
            return {};
        seeds.push_back({name, written.readAll()});
    }
    return seeds;
}

// The locator's answers from the RO V2U API server, as its tests' server gives them: a greeting, then the
// device list.
QByteArray json_line(QJsonObject const& object)
{
    // The compact form has no line break of its own, so the one added here is the only one and
    // ends the message. The target reads only lines that are complete, so an answer without it
    // would be left unread.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::vector<Seed> device_list_seeds()
{
    QByteArray const greeting = json_line({{"event", "hello"}});
    // The defaults make the usable answer: result code 0 for request 1. The other seeds depart
    // from that in one place each, with an empty answer to request 2 ahead of the real one, or
    // with the result code as the text "0".
    auto const answer = [](QJsonArray const& devices, QJsonValue const& resultCode = 0, int requestId = 1) {
        return json_line({{"response", QJsonObject{{"requestId", requestId},
                                                   {"resultCode", resultCode},
                                                   {"result", QJsonObject{{"devices", devices}}}}}});
    };
    // The three devices show the forms a reader has to tell apart: a UUID in braces, none at all,
    // and one without braces.
    QJsonArray const devices{
        QJsonObject{{"name", "pod"}, {"uuid", "{6f1c2a4e-8d3b-4c5a-9e7f-0a1b2c3d4e5f}"}},
        QJsonObject{{"name", "no uuid"}},
        QJsonObject{{"name", "tamber"}, {"uuid", "0f9e8d7c-6b5a-4938-8271-605f4e3d2c1b"}}};
    return {
        {"greeting_and_devices", greeting + answer(devices)},
        {"another_request_first", greeting + answer({}, 0, 2) + answer(devices)},
        {"result_code_as_text", greeting + answer(devices, "0")},
    };
}

// --- What passes between the program and the emulated detector --------------------------------------------

struct Passing {
    // One frame on the link and its direction. The place in the list matters as much as the frame,
    // because a detector's frame counts as an answer to the last host frame before it.
    bool fromHost;
    cvu::test::ReceivedFrame frame;
};

// All frames of one run, in the order they passed. `name` points to a string literal, so it stays
// valid however often the struct is copied or moved.
struct Conversation {
    char const* name;
    std::vector<Passing> passed;
};

// The end-to-end target's conversation with the emulated detector in each of its firmwares: the pod's
// identification (and the wireless module's behind it), then the file put. In virtual time, so that the
// same seeds come out of every run.
std::vector<Conversation> const& conversations()
{
    // Recorded at the first call and then shared, so the control message, tunnel and conversation
    // seeds come from the same frames. The clock, the application and the conversation support
    // must be set up before that call. A failed recording is kept as an empty list, which leaves
    // the tunnel and conversation targets without seeds and makes main stop.
    static std::vector<Conversation> const recorded = [] {
        using Firmware = cvu::test::EmulatedControlPod::Firmware;
        QTemporaryDir folder;
        QString const filePath = folder.filePath(QStringLiteral("firmware.bin"));
        QFile file(filePath);
        if (!file.open(QIODevice::WriteOnly) || file.write(cvu::fuzz::conversation_file()) < 0)
            return std::vector<Conversation>{};
        // Writes out what is still buffered before the conversation reads the file by its path.
        file.close();
        std::vector<Conversation> conversations;
        for (auto const& [name, firmware] : {std::pair{"application", Firmware::APPLICATION},
                                             std::pair{"bootloader", Firmware::BOOTLOADER}}) {
            // Bus, override and detector are new for each firmware, so nothing is left over from
            // the run before. They are destroyed in reverse order, which ends the override while
            // the bus it points to still exists.
            cvu::test::FakeHidBus bus;
            cvsw::vorlat::ScopedHidApiOverride const hid(bus);
            cvu::test::EmulatedPellamDetector detector(bus, QStringLiteral("/dev/hidraw-seed"));
            // Models the family's operator passwords are for, as the identification tests have them.
            detector.pod().identity().productModel = 1;
            detector.tamber().identity().productModel = 3;
            detector.pod().setFirmware(firmware);
            // The slot is set for the firmware that was just chosen and for the file id this
            // conversation uses.
            detector.pod().setFileSlots(firmware, {cvu::fuzz::CONVERSATION_FILE_ID});
            Conversation conversation{name, {}};
            // Set before the run so that the first frame is caught too. It writes into
            // `conversation` by reference, so the run has to be over before the recording is moved
            // away below.
            detector.setFrameTap([&conversation](bool fromHost, cvu::test::ReceivedFrame const& frame) {
                conversation.passed.push_back({fromHost, frame});
            });
            // Only complete runs are recorded, as one that broke off would give seeds that never
            // reach the later steps. One failure discards both recordings.
            if (!cvu::fuzz::run_conversation(detector.location(), filePath).putSucceeded)
                return std::vector<Conversation>{};
            conversations.push_back(std::move(conversation));
        }
        return conversations;
    }();
    return recorded;
}

// A record holds at most this many bytes.
constexpr std::size_t RECORD_BYTES = 255;

// The type goes in front of the payload, so the result is one byte longer than the payload: a
// payload of 254 bytes just fills a record, and one of 255 is too long.
std::vector<std::uint8_t> type_and_payload(cvu::test::ReceivedFrame const& frame)
{
    std::vector<std::uint8_t> bytes{frame.type};
    bytes.insert(bytes.end(), frame.payload.begin(), frame.payload.end());
    return bytes;
}

// Each frame the program sends is answered with the frames the detector sent before the next one; nothing
// when a frame does not fit a record.
std::optional<QByteArray> answer_records(std::vector<Passing> const& passed)
{
    using cvu::fuzz::Answer;
    // Host, detector, detector, host becomes three records: the first detector frame with `more`
    // set, the second without it, and NOTHING for the last host frame, which got no answer.
    std::vector<cvu::fuzz::AnswerRecord> records;
    for (auto const& passing : passed) {
        if (passing.fromHost) {
            // A placeholder that the first answer overwrites. It stays when no answer came,
            // because a host frame without a record would move all later answers to the wrong
            // question.
            records.push_back({Answer::NOTHING, false, {}});
            continue;
        }
        auto bytes = type_and_payload(passing.frame);
        // The first test also protects `back()` below: a detector frame ahead of any host frame
        // has no record to go into.
        if (records.empty() || bytes.size() > RECORD_BYTES)
            return std::nullopt;
        auto& last = records.back();
        if (last.answer == Answer::NOTHING) {
            last = {Answer::FRAME, false, std::move(bytes)};
        } else {
            // Must be set before the `push_back`, which can move the records in memory and leave
            // `last` dangling.
            last.more = true;
            records.push_back({Answer::FRAME, false, std::move(bytes)});
        }
    }
    return cvu::fuzz::write_answer_records(records);
}

std::vector<Seed> conversation_seeds()
{
    std::vector<Seed> seeds;
    for (auto const& conversation : conversations()) {
        // One conversation that does not fit the records gives up the whole list, so that main
        // reports the target instead of writing half of its seeds.
        auto const records = answer_records(conversation.passed);
        if (!records)
            return {};
        seeds.push_back({conversation.name, *records});
    }
    return seeds;
}

// Whole installations on the emulated detector, on both paths, each to a successful end: the first byte
// chooses the path, as in the target.
std::vector<Seed> installation_seeds()
{
    using cvu::fuzz::InstallationPath;
    using Firmware = cvu::test::EmulatedControlPod::Firmware;
    std::vector<Seed> seeds;
    for (auto const& [name, path, firmware] :
         {std::tuple{"application", InstallationPath::APPLICATION, Firmware::APPLICATION},
          std::tuple{"bootloader", InstallationPath::BOOTLOADER, Firmware::BOOTLOADER}}) {
        cvu::test::FakeHidBus bus;
        cvsw::vorlat::ScopedHidApiOverride const hid(bus);
        cvu::test::EmulatedPellamDetector detector(bus, QStringLiteral("/dev/hidraw-seed"));
        cvu::fuzz::configure_emulated_detector(detector, firmware);
        std::vector<Passing> passed;
        // The frames of both directions go into one list, from the first frame of the installation
        // on, as `answer_records` needs them in order.
        detector.setFrameTap([&passed](bool fromHost, cvu::test::ReceivedFrame const& frame) {
            passed.push_back({fromHost, frame});
        });
        auto const end = cvu::fuzz::run_installation(path, detector.location());
        auto const records = answer_records(passed);
        // A run counts only with exactly one verdict, and that a success. Frames that do not fit
        // the records end here as well, with the same message.
        if (end.verdicts != 1 || end.status != static_cast<int>(fwup::UpdaterStatus::SUCCESS) || !records) {
            std::fprintf(stderr, "the %s installation did not succeed (status %d)\n", name, end.status);
            return {};
        }
        // 0 is even and stands for the application, 1 is odd and stands for the bootloader,
        // matching the target's test of its first byte. The records follow from the second byte
        // on.
        seeds.push_back({name, char(path == InstallationPath::APPLICATION ? 0 : 1) + *records});
    }
    return seeds;
}

// Frames of a codec whose payloads have its special byte in among the others, as firmware has zeros: every
// other byte, every fourth, and the high byte of 16-bit words whose low bytes take many values, the special
// one among them. The first byte of a decoder's input chooses how the rest is cut up: 7 cuts it every 8
// bytes.
std::vector<Seed> interleaved_frame_seeds(cvsw::vorlat::Codec& codec, std::uint8_t special)
{
    std::vector<std::vector<std::uint8_t>> payloads(3, std::vector<std::uint8_t>(128));
    for (std::size_t i = 0; i < 128; ++i) {
        // The index itself, moved up by one where it would equal the special byte, so `plain` is
        // never special. With a special byte of 0, index 0 gives 1 and all other indexes give
        // themselves.
        auto const plain = static_cast<std::uint8_t>(i == special ? i + 1 : i);
        payloads[0][i] = i % 2 ? plain : special;
        payloads[1][i] = i % 4 ? plain : special;
        // Odd places hold the special byte and even ones a counter combined with it by exclusive
        // or. Index 0 gives the special byte itself, index 2 the special byte ^ 1, and so on
        // through 64 different values, so the payload opens with two special bytes in a row.
        payloads[2][i] = i % 2 ? special : static_cast<std::uint8_t>((i / 2) ^ special);
    }
    cvu::test::CountingNotifier notifier;
    cvsw::vorlat::BasicStdVectorBuffer<> wire;
    // Has to go in before the first frame. The three encoded frames then follow each other on the
    // same wire and make one seed.
    cvsw::vorlat::append_byte(notifier, wire, 7);
    for (auto const& payload : payloads)
        codec.encode(notifier, cvsw::vorlat::frame_type::CONTROL, cvu::test::buffer_of(payload), wire);
    return {{QStringLiteral("interleaved"),
             QByteArray(reinterpret_cast<char const*>(wire.data()), qsizetype(wire.size()))}};
}

// The wireless module's side of each conversation, as the tunnel sees it on the pod's link: what the
// program queues on the tunnel and every frame the detector sends.
std::vector<Seed> tunnel_seeds()
{
    // The first byte of each record tells the target what it is: this value for a message the
    // program queues, 0 for a frame from the detector.
    constexpr std::uint8_t QUEUE_MESSAGE = 0x10;
    // The three literals join into one string of ten hex digits, which makes five bytes. Every
    // seed begins with a copy of them.
    auto const tamber = QByteArray::fromHex("0001"
                                            "01"
                                            "0000"); // "TNLV3::1::OUT::0::"
    std::vector<Seed> seeds;
    for (auto const& conversation : conversations()) {
        QByteArray seed = tamber;
        // A record is its kind, its length in one byte, and its bytes.
        auto const add = [&seed](std::uint8_t what, std::vector<std::uint8_t> const& bytes) {
            seed.append(char(what));
            seed.append(char(bytes.size()));
            seed.append(reinterpret_cast<char const*>(bytes.data()), qsizetype(bytes.size()));
        };
        // A detector frame is taken with its type in front, so its payload must stay below 255
        // bytes for the length to fit; a longer one is left out without failing the seed. Of the
        // host's frames only tunnel data counts. Its first two payload bytes are skipped, and a
        // frame with nothing after them is dropped.
        for (auto const& [fromHost, frame] : conversation.passed) {
            if (!fromHost && frame.payload.size() < RECORD_BYTES)
                add(0, type_and_payload(frame));
            else if (fromHost && frame.type == cvsw::vorlat::frame_type::TUNNEL_DATA &&
                     frame.payload.size() > 2)
                add(QUEUE_MESSAGE, {frame.payload.begin() + 2, frame.payload.end()});
        }
        seeds.push_back({conversation.name, seed});
    }
    return seeds;
}

// Every command of the control library in each mode, as the library's writer encodes it, and every
// control message of the conversations, directly or through the tunnel.
std::vector<Seed> control_message_seeds()
{
    using cvsw::vorlat::control::Mode;
    std::vector<Seed> seeds;
    // Takes the list by reference, so the command seeds and the conversation seeds below end up in
    // the same one.
    auto const seed = [&seeds](QString name, std::vector<std::uint8_t> const& message) {
        seeds.push_back({std::move(name), cvu::fuzz::bytes_of(message.data(), message.size())});
    };
    // The library calls this once for each command type, so a command added there gets its seeds
    // without a change here.
    cvu::fuzz::for_each_control_command([&seed]<typename Cmd>(bool) {
        // Lower case and underscores turn the command's display name into a file name without
        // spaces.
        QString const name =
            QStringLiteral("encoded_") + QString::fromLatin1(Cmd::NAME).toLower().replace(' ', '_');
        for (auto const& [mode, suffix] :
             {std::pair{Mode::GET, "get"}, std::pair{Mode::SET, "set"}, std::pair{Mode::INF, "inf"}}) {
            // A new command for each mode, with only the mode set, so its other fields are encoded
            // at their defaults.
            Cmd command;
            command.mode = mode;
            seed(name + QLatin1Char('_') + QLatin1String(suffix), cvu::test::emulated::encoded(command));
        }
        // An error answer also says which mode of request it refuses and why, so it needs two
        // fields more than the commands above.
        Cmd refusal;
        refusal.mode = Mode::ERR;
        refusal.requestMode = Mode::GET;
        refusal.errorCode = cvsw::vorlat::control::ErrorCode::UNAUTHORISED;
        seed(name + QStringLiteral("_err"), cvu::test::emulated::encoded(refusal));
    });
    // The set keeps each message once, whether it passed directly, through the tunnel or in both
    // conversations. It also sorts them by their bytes, so the numbers in the names do not depend
    // on the order in which they passed.
    std::set<std::vector<std::uint8_t>> passed;
    for (auto const& conversation : conversations())
        for (auto const& [fromHost, frame] : conversation.passed) {
            // Both branches store the bare control message: a direct frame's payload is one
            // already, while a tunnelled one starts after two bytes.
            if (frame.type == cvsw::vorlat::frame_type::CONTROL)
                passed.insert(frame.payload);
            else if (frame.type == cvsw::vorlat::frame_type::TUNNEL_DATA && frame.payload.size() > 2)
                passed.insert({frame.payload.begin() + 2, frame.payload.end()});
        }
    int number = 0;
    for (auto const& message : passed)
        seed(QStringLiteral("conversation_%1").arg(number++), message);
    return seeds;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    // The clock comes first and the application before the conversation support, as in the
    // conversation target. All three must stand before the list of targets below, whose builders
    // run whole conversations and installations.
    cvu::fuzz::use_virtual_clock();
    QCoreApplication application(argc, argv);
    cvu::fuzz::register_conversation_support();
    QDir const corpus(QString::fromLocal8Bit(argv[1]));
    // Declared ahead of the targets because the decoder seeds are encoded with them while that
    // list is being built.
    cvsw::vorlat::SevenEDemarcatedCodec sevenE(256);
    cvsw::vorlat::Dle16EscapedCodec dle;
    cvsw::vorlat::Mcobs1Codec cobs;
    struct Target {
        char const* name;
        std::vector<Seed> seeds;
    };
    // Every builder runs here, in the order listed, before the first file is written. Each name
    // must be that of the fuzz target, as it becomes the folder below the corpus. The decoder
    // seeds get the special byte of their own codec, since another one would leave its escaping
    // unused.
    Target const targets[] = {
        {"fuzz_cvb_container", container_seeds()},
        {"fuzz_metadata_headers", metadata_header_seeds()},
        {"fuzz_firmware_file_parsers", firmware_file_seeds()},
        {"fuzz_catalog_manifest", catalog_manifest_seeds()},
        {"fuzz_detector_record_file", record_file_seeds()},
        {"fuzz_detector_location", location_seeds()},
        {"fuzz_update_service_answers", update_service_seeds()},
        {"fuzz_start_settings", start_settings_seeds()},
        {"fuzz_device_list_answer", device_list_seeds()},
        {"fuzz_control_message", control_message_seeds()},
        {"fuzz_tunnel_frames", tunnel_seeds()},
        {"fuzz_detector_conversation", conversation_seeds()},
        {"fuzz_detector_installation", installation_seeds()},
        {"fuzz_seven_e_decoder", interleaved_frame_seeds(sevenE, cvsw::vorlat::SevenEDemarcatedCodec::START)},
        {"fuzz_dle16_decoder", interleaved_frame_seeds(dle, cvsw::vorlat::Dle16EscapedCodec::DLE)},
        {"fuzz_mcobs1_decoder", interleaved_frame_seeds(cobs, cvsw::vorlat::Mcobs1Codec::DELIMITER)},
    };
    for (auto const& target : targets) {
        QDir const folder(corpus.filePath(QLatin1String(target.name)));
        // `mkpath` also makes missing parent folders and accepts a folder that exists. An empty
        // list ends the run with 1, but the targets ahead of it in the list have been written by
        // then.
        if (!folder.mkpath(QStringLiteral(".")) || target.seeds.empty()) {
            std::fprintf(stderr, "no seeds for %s\n", target.name);
            return 1;
        }
        for (auto const& seed : target.seeds) {
            QFile out(folder.filePath(seed.name));
            // An empty seed is refused before the file is opened, so an existing file of that name
            // is not cut to nothing. Otherwise opening replaces the old content, and a failed or
            // short write ends the run.
            if (seed.bytes.isEmpty() || !out.open(QIODevice::WriteOnly) ||
                out.write(seed.bytes) != seed.bytes.size()) {
                std::fprintf(stderr, "cannot write %s/%s\n", target.name, qPrintable(seed.name));
                return 1;
            }
        }
    }
    return 0;
}
