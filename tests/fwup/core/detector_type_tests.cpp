/*
 * Pins the mapping between detector types and their names in both directions, and the lookup of a
 * detector name by serial number in a JSON record file. The type tests run tables of literal
 * values against free functions and need no set-up. The lookup tests write a record file into a
 * temporary folder and pass its path to the function under test.
 */
#include "fwup/core/detector_type.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using fwup::DetectorType;

namespace {

// One expected row. The type is a plain number, so the table also pins the numeric value of each
// enumerator and can hold a number that no model has.
struct NamesRow {
    int type;
    char const* enumerator;
    char const* display;
    char const* detector;
};

// Every row of the model table, plus one beyond it.
NamesRow const NAMES[] = {
    {0, "NONE", "None", ""},
    {1, "ARDEN3030", "ARDEN 3030", "arden3030"},
    {2, "ARDEN3030B", "ARDEN 3030 B", "arden3030b"},
    {3, "VORNIK_MODEL_1", "TARVEN 340", "tarven340"},
    {4, "VORNIK_MODEL_2", "TARVEN 440", "tarven440"},
    {5, "VORNIK_MODEL_3", "TARVEN 540", "tarven540"},
    {6, "ORBEX600", "ORBEX 600", "orbex600"},
    {7, "ORBEX800", "ORBEX 800", "orbex800"},
    {8, "BRASK_MODEL_1", "BRASK MODEL 1", ""},
    {9, "BRASK_MODEL_2", "BRASK MODEL 2", ""},
    {10, "HOLLIN", "BRIMLET", "brimlet1000"},
    {11, "HZW7000", "HZW 7000", "hzw7000"},
    {12, "PAV", "HZR 6000", "HZR 6000"},
    {13, "ULMA", "TWQ-10", "twq10"},
    {14, "ULMA_CB_NO_APP", "TWQ-10", "twq10"},
    {15, "ULMA_UIM_NO_APP", "TWQ-10", "twq10"},
    {16, "ELDRIK2_OSTREL", "ORBEX 700/900 OSTREL", "orbex700900_ostrel"},
    {17, "ELDRIK2_MODEL_1", "ORBEX 700", "orbex700"},
    {18, "ELDRIK2_MODEL_2", "ORBEX 900", "orbex900"},
    {19, "PELLAM_OSTREL", "OMBREL OSTREL", ""},
    {20, "PELLAM_MODEL_1", "OMBREL", ""},
    {21, "HELVON_OSTREL", "KORVA PRO OSTREL", "korva_pro_ostrel"},
    {22, "HELVON_MODEL_1", "KORVA PRO", "korva_pro"},
    {23, "MOVANE", "JX6", "jx6"},
    {24, "MOVANE_MD_BL", "JX6", "jx6"},
    {25, "NORU", "NORU", "noru"},
    {26, "?INVALID?", "Invalid Detector Type", ""},
};

TEST(DetectorType, NamesEveryModel)
{
    for (auto const& row : NAMES) {
        auto const type = static_cast<DetectorType>(row.type);
        SCOPED_TRACE(row.type);
        // Compares the text rather than the pointers. For 26, the row past the last model, the
        // functions must answer with their fallback texts instead of reading beyond their data.
        EXPECT_STREQ(fwup::detector_type_to_cstr(type), row.enumerator);
        EXPECT_STREQ(fwup::detector_type_display_name(type), row.display);
        // Several types may share a detector name, as 13, 14 and 15 share "twq10", so a name does
        // not always lead back to one type.
        EXPECT_EQ(fwup::detector_name_for_detector_type(type), QString::fromLatin1(row.detector));
    }
}

TEST(DetectorType, SpeculativeNamesExistForTypesThreeToSeven)
{
    // The position in the list is the type number: index 3 expects "speculativeTarven340" and
    // index 7 "speculativeOrbex800".
    QStringList const expected = {"", "", "", "speculativeTarven340", "speculativeTarven440", "speculativeTarven540",
                                  "speculativeOrbex600", "speculativeOrbex800", ""};
    for (int type = 0; type < expected.size(); ++type)
        EXPECT_EQ(fwup::speculated_detector_name_for_detector_type(static_cast<DetectorType>(type)), expected[type])
            << type;
    // NORU is 25, far beyond the list above, and has no speculative name either.
    EXPECT_TRUE(fwup::speculated_detector_name_for_detector_type(DetectorType::NORU).isEmpty());
}

TEST(DetectorType, ReadsBackOnlyTheKnownNames)
{
    struct Case {
        char const* name;
        DetectorType type;
    };
    // Reading back is not the inverse of the table above. "tarven340" is the name of type 3 and
    // "noru" that of type 25, yet both give NONE, while "orbex600" and "speculativeOrbex600" both
    // give ORBEX600. The match is case-sensitive, so "Orbex600" gives NONE. A name added to the
    // reader has to be moved out of the NONE rows here.
    for (auto const& c : {
             Case{"arden3030", DetectorType::ARDEN3030},
             Case{"arden3030b", DetectorType::ARDEN3030B},
             Case{"hzw7000", DetectorType::HZW7000},
             Case{"orbex600", DetectorType::ORBEX600},
             Case{"speculativeOrbex600", DetectorType::ORBEX600},
             Case{"orbex800", DetectorType::ORBEX800},
             Case{"speculativeOrbex800", DetectorType::ORBEX800},
             Case{"HZR 6000", DetectorType::PAV},
             Case{"orbex700", DetectorType::ELDRIK2_MODEL_1},
             Case{"orbex900", DetectorType::ELDRIK2_MODEL_2},
             Case{"jx6", DetectorType::MOVANE},
             Case{"brimlet1000", DetectorType::HOLLIN},
             Case{"korva_pro", DetectorType::HELVON_MODEL_1},
             Case{"Orbex600", DetectorType::NONE},
             Case{"speculativeTarven340", DetectorType::NONE},
             Case{"tarven340", DetectorType::NONE},
             Case{"twq10", DetectorType::NONE},
             Case{"noru", DetectorType::NONE},
             Case{"orbex700900_ostrel", DetectorType::NONE},
             Case{"korva_pro_ostrel", DetectorType::NONE},
             Case{"", DetectorType::NONE},
         })
        EXPECT_EQ(fwup::detector_type_from_detector_name(c.name), c.type) << c.name;
}

TEST(DetectorType, SpeculativeMeansEmptyOrContainingTheWord)
{
    EXPECT_TRUE(fwup::is_detector_type_speculative(""));
    EXPECT_TRUE(fwup::is_detector_type_speculative("speculativeOrbex800"));
    EXPECT_TRUE(fwup::is_detector_type_speculative("a speculative guess"));
    EXPECT_FALSE(fwup::is_detector_type_speculative("orbex600"));
    // The word is searched for in lower case only, so a capital S is enough to miss it.
    EXPECT_FALSE(fwup::is_detector_type_speculative("Speculative"));
}

class RecordFileLookup : public ::testing::Test {
protected:
    // Puts the content into the record file and returns its path. The QFile closes when the
    // function returns, which flushes the data before the caller can read the file.
    QString write(QByteArray const& content)
    {
        auto const path = folder.filePath("ombrel_index.json");
        QFile file(path);
        // One test writes the same path many times; truncating keeps the tail of a longer earlier
        // content from following a shorter one.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        return path;
    }

    QTemporaryDir folder;
};

TEST_F(RecordFileLookup, FindsTheNameOfAnExactSerialNumber)
{
    struct Case {
        QByteArray content;
        char const* serial;
        char const* expected;
    };
    // The rows pin an exact match that minds case ("a1" does not find "A1"), a search that goes on
    // past the first element ("A1" is found second and gives "noru") and an element that is no
    // object being passed over on the way to "C". A top-level object in place of an array gives no
    // name, nor does an array without its closing bracket.
    for (auto const& c : {
             Case{R"([{"serialNumber":"A1","detectorType":"orbex800"}])", "A1", "orbex800"},
             Case{R"([{"serialNumber":"A1","detectorType":"orbex800"}])", "a1", ""},
             Case{R"([{"serialNumber":"B","detectorType":"jx6"},{"serialNumber":"A1","detectorType":"noru"}])",
                  "A1", "noru"},
             // A non-object element reads as an empty object, whose empty serial number matches.
             Case{R"([7,{"detectorType":"jx6"}])", "", ""},
             Case{R"([7,{"serialNumber":"C","detectorType":"jx6"}])", "C", "jx6"},
             Case{R"({"serialNumber":"A1","detectorType":"orbex800"})", "A1", ""},
             Case{R"([{"serialNumber":"A1","detectorType":"orbex800"})", "A1", ""},
             Case{R"([{"serialNumber":1,"detectorType":"jx6"}])", "", "jx6"},
         }) {
        // The file is written while the arguments are evaluated, so each lookup reads its own
        // row's content.
        EXPECT_EQ(fwup::find_detector_name_by_serial_number(write(c.content), c.serial), c.expected)
            << c.content.toStdString() << " / " << c.serial;
    }
}

TEST_F(RecordFileLookup, MissingOrUnreadableFilesGiveNoName)
{
    // A path with no file behind it gives an empty name, not an error.
    EXPECT_EQ(fwup::find_detector_name_by_serial_number(folder.filePath("absent.json"), "A1"), "");

    // A folder in the file's place exists but cannot be opened for reading, even by root.
    ASSERT_TRUE(QDir(folder.path()).mkdir("ombrel_index.json"));
    EXPECT_EQ(fwup::find_detector_name_by_serial_number(folder.filePath("ombrel_index.json"), "A1"), "");
}

} // namespace
