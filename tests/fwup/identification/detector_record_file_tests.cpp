/*
 * Checks the JSON file that records identified detectors: the tests put starting content in a
 * temporary folder, call an update function on its path, and compare the bytes or the parsed array
 * left on disk. Two kinds of entry share that array, component entries with a serial number of
 * their own and system entries with a list of modules, and the tests fix which entry an update
 * replaces and when it appends instead. Damaged input, a failing write and the packing of two
 * hardware versions into one number are covered too. The fixture gives every test its own folder,
 * so no test sees another's file.
 */
#include "fwup/core/detector_type.h"
#include "fwup/identification/detector_record_file.h"
#include "tests/fwup/identification/legacy_module.h"
#include "tests/support/message_capture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace fwup {
namespace {

using cvu::test::legacy_module;
using cvu::test::MessageCapture;

// Keep the letters in lower case: the "letter case differs" case upper-cases this value to get a
// serial number that must not match.
QString const POD_SERIAL = QStringLiteral("00112233445566778899aabbccddeeff");
// The damaged-file test finds this entry by searching for a serial number that starts with ffee,
// so a new value here needs a new search text there.
QString const TAMBER_SERIAL = QStringLiteral("ffeeddccbbaa99887766554433221100");

class DetectorRecordFileTest : public ::testing::Test {
protected:
    // Opening with WriteOnly truncates, so each call replaces the whole file. The content reaches
    // the disk when the local QFile is destroyed on return, before the code under test reads it. A
    // failed assertion leaves only this helper, not the calling test.
    void write(QByteArray const& content) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // A file that is missing or can't be opened gives the same empty array as an empty file, so
    // tests that care about existence ask QFile::exists instead.
    QByteArray read() const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Content that is not a JSON array comes back as an empty array, so a bad file shows up as a
    // failed comparison.
    QJsonArray entries() const { return QJsonDocument::fromJson(read()).array(); }

    // The reader reports the record files that are not arrays.
    MessageCapture quiet;
    // Must stay declared before path, whose initialiser calls folder.filePath(): members are
    // initialised in the order of declaration.
    QTemporaryDir folder;
    QString const path = folder.filePath(DETECTOR_RECORD_FILE_NAME);
};

// Serves both as input and as expected output. The verification code is a JSON string, not a
// number, and a number in its place would make the comparisons fail. The order of the keys doesn't
// matter, since QJsonObject sorts them.
QJsonObject component(QString const& type, QString const& serial, QString const& code) {
    return {{"detectorType", type}, {"serialNumber", serial}, {"userVerificationCode", code}};
}

// Comparing raw bytes fixes what a parsed comparison would miss: the four-space indent, the sorted
// keys and the newline at the end. The second serial number differs from the first, so its entry
// is appended rather than replacing the one before it.
TEST_F(DetectorRecordFileTest, AnIdentifiedDetectorIsRecordedInTheIndentedLayout) {
    update_detector_serial_number_and_name(path, POD_SERIAL, QStringLiteral("4242"),
                                           QStringLiteral("ombrel"));
    update_detector_serial_number_and_name(path, TAMBER_SERIAL, QStringLiteral("100000"),
                                           QStringLiteral("ombrel_bluetooth"));

    EXPECT_EQ(read(), QByteArray("[\n"
                                 "    {\n"
                                 "        \"detectorType\": \"ombrel\",\n"
                                 "        \"serialNumber\": \"00112233445566778899aabbccddeeff\",\n"
                                 "        \"userVerificationCode\": \"4242\"\n"
                                 "    },\n"
                                 "    {\n"
                                 "        \"detectorType\": \"ombrel_bluetooth\",\n"
                                 "        \"serialNumber\": \"ffeeddccbbaa99887766554433221100\",\n"
                                 "        \"userVerificationCode\": \"100000\"\n"
                                 "    }\n"
                                 "]\n"));
    EXPECT_EQ(find_detector_name_by_serial_number(path, TAMBER_SERIAL), QStringLiteral("ombrel_bluetooth"));
}

// Every case makes the same update, POD_SERIAL with code 77 and type ombrel, so the results differ
// only through what the file held before.
TEST_F(DetectorRecordFileTest, UpdatesTheFirstEntryOfTheSerialNumberAndKeepsEverythingElse) {
    QJsonObject noted = component("speculative_orbex", POD_SERIAL, "1");
    noted.insert("note", "kept");
    // Type and code are overwritten in place while a member the update doesn't know survives:
    // speculative_orbex with code 1 becomes ombrel with code 77, and the note stays.
    QJsonObject updatedNoted = component("ombrel", POD_SERIAL, "77");
    updatedNoted.insert("note", "kept");
    // Has no serialNumber at its top level, so a component update can't match it and appends after
    // it.
    QJsonObject const system{{"detectorType", "HZR 6000"}, {"modules", QJsonArray{}}};
    struct Case {
        char const* name;
        QByteArray before;
        QJsonArray after;
    };
    // In "twice recorded" both entries carry the serial number, yet only the first turns from a/1
    // into ombrel/77 and the second stays b/2. In "letter case differs" nothing matches exactly,
    // so the old entry stays and a new one follows. The last two cases hold no array and nothing
    // to salvage, so the result is an array with just the new entry.
    for (auto const& [name, before, after] : {
             Case{"same serial again",
                  QJsonDocument(QJsonArray{component("ombrel", POD_SERIAL, "1")}).toJson(),
                  {component("ombrel", POD_SERIAL, "77")}},
             Case{"other members", QJsonDocument(QJsonArray{noted}).toJson(), {updatedNoted}},
             Case{"non-object first",
                  QJsonDocument(QJsonArray{5, component("x", POD_SERIAL, "1")}).toJson(),
                  {5, component("ombrel", POD_SERIAL, "77")}},
             Case{"twice recorded",
                  QJsonDocument(QJsonArray{component("a", POD_SERIAL, "1"), component("b", POD_SERIAL, "2")})
                      .toJson(),
                  {component("ombrel", POD_SERIAL, "77"), component("b", POD_SERIAL, "2")}},
             Case{"letter case differs",
                  QJsonDocument(QJsonArray{component("a", POD_SERIAL.toUpper(), "1")}).toJson(),
                  {component("a", POD_SERIAL.toUpper(), "1"), component("ombrel", POD_SERIAL, "77")}},
             Case{"system entry",
                  QJsonDocument(QJsonArray{system}).toJson(),
                  {system, component("ombrel", POD_SERIAL, "77")}},
             Case{"an object", "{}", {component("ombrel", POD_SERIAL, "77")}},
             Case{"not JSON", "[{", {component("ombrel", POD_SERIAL, "77")}},
         }) {
        // The cases share the assertions below, so without the name a failure wouldn't tell which
        // one broke.
        SCOPED_TRACE(name);
        write(before);
        update_detector_serial_number_and_name(path, POD_SERIAL, QStringLiteral("77"),
                                               QStringLiteral("ombrel"));
        EXPECT_EQ(entries(), after);
        // The lookup has to agree with the update on which entry counts. In "twice recorded" it
        // would return b if it took the last match instead of the first.
        EXPECT_EQ(find_detector_name_by_serial_number(path, POD_SERIAL), QStringLiteral("ombrel"));
    }
}

// When the array as a whole doesn't parse, the entries that are still readable on their own are
// carried over, the new one is appended, and the damaged bytes are preserved under another name.
TEST_F(DetectorRecordFileTest, ADamagedFileIsKeptAsideAndItsReadableEntriesStay)
{
    QString const third = QStringLiteral("0123456789abcdef0123456789abcdef");
    QJsonObject tricky = component("ombrel", TAMBER_SERIAL, "100000");
    // The text holds a closing brace and an escaped quote. A salvage that took the brace for the
    // end of the object, or the quote for the end of the string, would lose this entry.
    tricky.insert("note", "a } and a \\\" in text");
    QByteArray const whole = QJsonDocument(QJsonArray{component("ombrel", POD_SERIAL, "1"), tricky,
                                                      component("ombrel", third, "3")})
                                 .toJson();
    QByteArray brokenSecond = whole;
    // The 15 bytes replaced are the quoted key and its colon. Dropping the colon makes the middle
    // entry invalid while its neighbours stay intact, so the salvage must carry on past a bad
    // entry instead of stopping there.
    brokenSecond.replace(brokenSecond.indexOf("\"serialNumber\": \"ffee"), 15, "\"serialNumber\"  ");
    struct Case {
        char const* name;
        QByteArray damaged;
        QJsonArray kept;
    };
    for (auto const& [name, damaged, kept] : {
             // The last 12 bytes are the value "3" with its newline (4), the indented closing
             // brace with its newline (6) and the closing bracket with its newline (2). The third
             // entry therefore ends after its last key and is lost, while the first two are
             // complete.
             Case{"cut short", whole.left(whole.size() - 12), {component("ombrel", POD_SERIAL, "1"), tricky}},
             Case{"an entry garbled",
                  brokenSecond,
                  {component("ombrel", POD_SERIAL, "1"), component("ombrel", third, "3")}},
         }) {
        SCOPED_TRACE(name);
        // The copy kept aside by the previous case would otherwise be counted again below.
        // removeRecursively() deletes the folder itself too, so it has to be made anew before
        // write() can create a file in it.
        QDir(folder.path()).removeRecursively();
        QDir().mkpath(folder.path());
        write(damaged);
        // Created inside the loop so that a warning from the first case can't satisfy the checks
        // of the second.
        MessageCapture capture;
        QString const newSerial = QStringLiteral("aaaabbbbccccddddeeeeffff00001111");
        update_detector_serial_number_and_name(path, newSerial, QStringLiteral("9"),
                                               QStringLiteral("ombrel"));

        QJsonArray expected = kept;
        expected.append(component("ombrel", newSerial, "9"));
        EXPECT_EQ(entries(), expected);
        EXPECT_TRUE(capture.contains(QStringLiteral("The detector record file")));
        EXPECT_TRUE(capture.contains(QStringLiteral("is damaged")));
        // Only the start of the name is fixed, hence the wildcard. The size is asserted before
        // front() is used, because front() on an empty list is undefined.
        auto const keptAside = QDir(folder.path()).entryList({DETECTOR_RECORD_FILE_NAME + ".damaged-*"});
        ASSERT_EQ(keptAside.size(), 1);
        QFile copy(folder.filePath(keptAside.front()));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        // The copy must equal the damaged input byte for byte, including the part that the salvage
        // had to drop.
        EXPECT_EQ(copy.readAll(), damaged);
    }
}

// A hard link made before the update tells the two ways of writing apart. Rewriting in place would
// change the content seen through the link, whereas putting a new file under the old name leaves
// the link with the old content.
TEST_F(DetectorRecordFileTest, ReplacesTheFileRatherThanRewritingIt) {
    write(QJsonDocument(QJsonArray{component("ombrel", POD_SERIAL, "1")}).toJson());
    QString const link = folder.filePath(QStringLiteral("link"));
    // The leading :: is needed because the local variable named link hides the POSIX function.
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);
    QFile linked(link);
    ASSERT_TRUE(linked.open(QIODevice::ReadOnly));
    QByteArray const before = linked.readAll();

    update_detector_serial_number_and_name(path, POD_SERIAL, QStringLiteral("2"), QStringLiteral("ombrel"));

    // A reader that had the old file open never sees a half-written one.
    linked.seek(0);
    EXPECT_EQ(linked.readAll(), before);
    EXPECT_EQ(entries(), QJsonArray{component("ombrel", POD_SERIAL, "2")});
    // Also shows that no temporary file is left behind. The listing is sorted by name, so the
    // expected order relies on "link" coming before the record file's name.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), (QStringList{"link", DETECTOR_RECORD_FILE_NAME}));
}

// The parent of the target path is a regular file, so the write fails whatever rights the user
// running the test has, which a read-only folder wouldn't ensure for root.
TEST_F(DetectorRecordFileTest, AFailedWriteIsLoggedAndChangesNothing) {
    QString const blocked = folder.filePath(QStringLiteral("not_a_folder"));
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    // Closing flushes the x to disk and lets the same QFile be opened again for reading at the
    // end.
    file.close();
    MessageCapture capture;

    update_detector_serial_number_and_name(blocked + QStringLiteral("/ombrel_index.json"), POD_SERIAL,
                                           QStringLiteral("1"), QStringLiteral("ombrel"));

    // Exactly one message is expected, so the absence of an old record to read must not be
    // reported separately. The assertion also guards the index on the next line.
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0].type, QtWarningMsg);
    EXPECT_TRUE(capture.contains(QStringLiteral("Failed to write the detector record file")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("x"));
}

// Callers vary only the two values that entries are matched by. The remaining ones are fixed, and
// the test of to_json() expects exactly these: 3, 1.2.3 and pod.
DeviceIdentity module(std::optional<QString> serial, std::optional<std::uint32_t> code) {
    DeviceIdentity identity;
    identity.serialNumber = std::move(serial);
    identity.userVerificationCode = code;
    identity.hardwareVersion = 3;
    identity.softwareVersion = Version{1, 2, 3};
    identity.moduleName = QStringLiteral("pod");
    return identity;
}

TEST_F(DetectorRecordFileTest, ASystemEntryIsFoundByItsFirstModule) {
    auto const system = [](QString const& type, QList<DeviceIdentity> const& modules) {
        QJsonArray objects;
        for (auto const& module : modules)
            objects.append(to_json(module));
        return QJsonObject{{"detectorType", type}, {"modules", objects}};
    };
    QJsonObject const podEntry = component("ombrel", POD_SERIAL, "1");
    auto const bySerial = module(POD_SERIAL, 1);
    auto const byCode = module(TAMBER_SERIAL, 99);
    auto const anonymous = module(std::nullopt, std::nullopt);
    // The first entry has the serial number of bySerial but no modules, so a system update must
    // pass over it. The third has code 99 with a serial number other than TAMBER_SERIAL, so byCode
    // can reach it only through the code.
    write(
        QJsonDocument(QJsonArray{podEntry, system("old", {bySerial}), system("old", {module(QString(), 99)})})
            .toJson());

    // The first call replaces the second entry by serial number. The next finds byCode there only
    // as the second module, which doesn't count, and replaces the third entry through code 99. The
    // last has neither serial number nor code, so nothing can match and its entry is appended.
    update_system_identity_json(path, QStringLiteral("new"), {bySerial, byCode});
    update_system_identity_json(path, QStringLiteral("coded"), {byCode});
    update_system_identity_json(path, QStringLiteral("nobody"), {anonymous});

    EXPECT_EQ(entries(), (QJsonArray{podEntry, system("new", {bySerial, byCode}), system("coded", {byCode}),
                                     system("nobody", {anonymous})}));
}

// All five keys are written even for an empty identity, as null rather than left out. With values
// present, the code 7 becomes the string "7" and the version the string "1.2.3", while the
// hardware version stays a number.
TEST_F(DetectorRecordFileTest, AModuleObjectHoldsNullForWhatTheRecordLacks) {
    EXPECT_EQ(to_json(DeviceIdentity{}), (QJsonObject{{"moduleName", QJsonValue::Null},
                                                      {"userVerificationCode", QJsonValue::Null},
                                                      {"hardwareVersion", QJsonValue::Null},
                                                      {"softwareVersion", QJsonValue::Null},
                                                      {"serialNumber", QJsonValue::Null}}));
    EXPECT_EQ(to_json(module(POD_SERIAL, 7)), (QJsonObject{{"moduleName", "pod"},
                                                           {"userVerificationCode", "7"},
                                                           {"hardwareVersion", 3},
                                                           {"softwareVersion", "1.2.3"},
                                                           {"serialNumber", POD_SERIAL}}));
}

QString const DETECTOR_MODULE_SERIAL = QStringLiteral("0123456789abcdef0123456789abcdef");
QString const POD_MODULE_SERIAL = QStringLiteral("fedcba9876543210fedcba9876543210");

// Fills only the detector module, the third value, and leaves the pod module empty; pod_system()
// does the opposite. The flag comes out as isSpeculative in the record.
LegacySystemIdentity detector_system(bool speculative = false)
{
    return {DetectorType::PELLAM_MODEL_1, std::nullopt,
            legacy_module(DETECTOR_MODULE_SERIAL, {4, 5, 6}, 7, 4242), speculative};
}

LegacySystemIdentity pod_system()
{
    return {DetectorType::PELLAM_MODEL_1, legacy_module(POD_MODULE_SERIAL, {1, 2, 3}, 2, 17), std::nullopt,
            false};
}

// The modules appear in the order of the arguments, each under the name passed with it and with
// the isSpeculative flag of its own identity, true for the first and false for the second.
TEST_F(DetectorRecordFileTest, ATwoModuleSystemIsRecordedInTheIndentedLayout)
{
    update_dual_module_system_identity(path, detector_system(true), QStringLiteral("detector"), pod_system(),
                                       QStringLiteral("pod"));

    EXPECT_EQ(read(), QByteArray("[\n"
                                 "    {\n"
                                 "        \"detectorType\": \"HZR 6000\",\n"
                                 "        \"modules\": [\n"
                                 "            {\n"
                                 "                \"hardwareVersion\": 7,\n"
                                 "                \"isSpeculative\": true,\n"
                                 "                \"moduleName\": \"detector\",\n"
                                 "                \"serialNumber\": \"0123456789abcdef0123456789abcdef\",\n"
                                 "                \"softwareVersion\": \"4.5.6\",\n"
                                 "                \"userVerificationCode\": \"4242\"\n"
                                 "            },\n"
                                 "            {\n"
                                 "                \"hardwareVersion\": 2,\n"
                                 "                \"isSpeculative\": false,\n"
                                 "                \"moduleName\": \"pod\",\n"
                                 "                \"serialNumber\": \"fedcba9876543210fedcba9876543210\",\n"
                                 "                \"softwareVersion\": \"1.2.3\",\n"
                                 "                \"userVerificationCode\": \"17\"\n"
                                 "            }\n"
                                 "        ]\n"
                                 "    }\n"
                                 "]\n"));
}

// The first identity has its module but no software version, so hardware version 5 is kept and
// only the version falls back to 0.0.0. The second has no pod module at all, so both versions fall
// back to zero, yet the serial number and code 4242 still come from the detector module it does
// have.
TEST_F(DetectorRecordFileTest, AModuleTheIdentityLacksIsWrittenAsVersionZero)
{
    auto inBootloader = legacy_module(DETECTOR_MODULE_SERIAL, {}, 5, 1);
    inBootloader.softwareVersion.reset();
    LegacySystemIdentity const bootloaderDetector(DetectorType::PELLAM_MODEL_1, std::nullopt, inBootloader,
                                                  true);
    // Each identity describes only the module it is asked for: the detector of the first, the pod of the
    // second.
    update_dual_module_system_identity(path, bootloaderDetector, QStringLiteral("a"), detector_system(),
                                       QStringLiteral("b"));

    auto const modules = entries().first().toObject().value("modules").toArray();
    ASSERT_EQ(modules.size(), 2);
    EXPECT_EQ(modules[0].toObject().value("hardwareVersion"), 5);
    EXPECT_EQ(modules[0].toObject().value("softwareVersion"), "0.0.0");
    EXPECT_EQ(modules[1].toObject(), (QJsonObject{{"hardwareVersion", 0},
                                                  {"isSpeculative", false},
                                                  {"moduleName", "b"},
                                                  {"serialNumber", DETECTOR_MODULE_SERIAL},
                                                  {"softwareVersion", "0.0.0"},
                                                  {"userVerificationCode", "4242"}}));
}

// Four entries mention the serial number, but only the third is replaced: the first has no
// modules, the second lists it as its second module, and the fourth matches too but comes later.
TEST_F(DetectorRecordFileTest, ATwoModuleSystemReplacesTheEntryOfItsFirstModuleInPlace)
{
    auto const system = [](QString const& type, QStringList const& serials) {
        QJsonArray modules;
        for (auto const& serial : serials)
            modules.append(QJsonObject{{"serialNumber", serial}});
        return QJsonObject{{"detectorType", type}, {"modules", modules}};
    };
    QJsonObject const componentEntry = component("ombrel", DETECTOR_MODULE_SERIAL, "1");
    QJsonObject const later = system("later", {DETECTOR_MODULE_SERIAL});
    write(QJsonDocument(QJsonArray{componentEntry,
                                   system("second module", {POD_MODULE_SERIAL, DETECTOR_MODULE_SERIAL}),
                                   system("old", {DETECTOR_MODULE_SERIAL}), later})
              .toJson());

    update_dual_module_system_identity(path, detector_system(), "d", pod_system(), "p");
    auto const recorded = entries();
    ASSERT_EQ(recorded.size(), 4);
    // Taken from the file itself, so the comparison of the whole array checks the position and the
    // untouched neighbours; the members of such an entry are checked in the layout test.
    QJsonObject const replaced = recorded[2].toObject();
    EXPECT_EQ(replaced.value("detectorType"), "HZR 6000");
    EXPECT_EQ(recorded, (QJsonArray{componentEntry,
                                    system("second module", {POD_MODULE_SERIAL, DETECTOR_MODULE_SERIAL}),
                                    replaced, later}));

    // An upper-case serial number doesn't match, so the entry is appended. The same arguments as
    // before give an entry equal to the earlier one, which shows that nothing of the replaced
    // entry was carried over.
    write(QJsonDocument(QJsonArray{system("letter case", {DETECTOR_MODULE_SERIAL.toUpper()})}).toJson());
    update_dual_module_system_identity(path, detector_system(), "d", pod_system(), "p");
    EXPECT_EQ(entries(), (QJsonArray{system("letter case", {DETECTOR_MODULE_SERIAL.toUpper()}), replaced}));
}

// The control box takes the high byte and the pod the low one: 1 and 2 give 1 * 256 + 2 = 258. All
// 65536 pairs are tried, and the assertions stop at the first wrong pair instead of reporting each
// one.
TEST(HardwareVersions, ControlBoxAndPodRoundTripThroughOneNumber)
{
    static_assert(combine_cb_pod_hw_version(1, 2) == 258);
    // The counters are wider than a byte on purpose: an 8-bit counter would wrap from 255 to 0 and
    // the loop would never end.
    for (unsigned controlBox = 0; controlBox <= 0xFF; ++controlBox) {
        for (unsigned pod = 0; pod <= 0xFF; ++pod) {
            std::uint16_t const combined = combine_cb_pod_hw_version(controlBox, pod);
            ASSERT_EQ(combined, controlBox * 256 + pod);
            std::uint8_t separatedControlBox = 0;
            std::uint8_t separatedPod = 0;
            separate_cb_pod_hw_version(combined, separatedControlBox, separatedPod);
            ASSERT_EQ(separatedControlBox, controlBox);
            ASSERT_EQ(separatedPod, pod);
        }
    }
}

// Without a first module there is nothing to match an entry by, so the call must return without
// even creating the file.
TEST_F(DetectorRecordFileTest, AnEmptyModuleListLeavesTheFileAlone) {
    update_system_identity_json(path, QStringLiteral("none"), {});
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
} // namespace fwup
