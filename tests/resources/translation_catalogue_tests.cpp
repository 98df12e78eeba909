/*
 * Checks the translation files against the texts extracted from the program and against the
 * translations the program loads. read_catalogue turns a TS file into a map from context and
 * source to translation. The extraction goes through it once and is shared by the tests, while the
 * fixture reads the catalogue of its language anew for each call. The parameterised tests then
 * compare the two maps key by key, or look at characters, punctuation and single messages. The
 * first test vouches for the extraction, because the others loop over its entries or filter by
 * them, and an empty map would leave them little to compare.
 */
#include "fwup/app/startup.h"
#include "fwup/ui/style_sheet.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QTranslator>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>

// Every catalogue must carry every text the program's forms and code hand to the translator, each truly
// translated, with its placeholders and markup, and must build into a catalogue the program can load.

namespace {

using Key = std::pair<QString, QString>; // context, source

struct Entry {
    QString translation;
    QString type; // "unfinished", "vanished", "obsolete" or empty
};

// An empty error means the file was read to its end. After an XML error, the entries found before
// it stay in the map, so callers check error first.
struct Catalogue {
    QString language;
    std::map<Key, Entry> entries;
    QString error;
};

// Walks the XML in document order and remembers the last context name and source seen, so a
// translation is stored under the values that precede it. If a key occurs twice, the later
// translation replaces the earlier one.
Catalogue read_catalogue(QString const& path)
{
    Catalogue catalogue;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        catalogue.error = "cannot open " + path;
        return catalogue;
    }
    QXmlStreamReader xml(&file);
    QString context;
    QString source;
    while (xml.readNext() != QXmlStreamReader::EndDocument && !xml.hasError()) {
        if (!xml.isStartElement())
            continue;
        auto const name = xml.name();
        if (name == QLatin1String("TS")) {
            catalogue.language = xml.attributes().value("language").toString();
        } else if (name == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (name == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (name == QLatin1String("translation")) {
            // The type has to be taken before readElementText, which moves the reader on to the
            // end tag, where the attributes are gone.
            auto const type = xml.attributes().value("type").toString();
            catalogue.entries[{context, source}] = {xml.readElementText(), type};
        }
    }
    if (xml.hasError())
        catalogue.error = xml.errorString();
    return catalogue;
}

// Sorting makes the comparison ignore order but not number: "%2 of %1" matches "%1 of %2", while a
// text that repeats or drops a placeholder differs.
QStringList all_matches(QString const& text, QRegularExpression const& pattern)
{
    QStringList found;
    for (auto const& match : pattern.globalMatch(text))
        found << match.captured();
    found.sort();
    return found;
}

// The L counts as part of the placeholder, so "%L1MB" yields "%L1" and a translation with a plain
// "%1" fails. In "(%1%)" only "%1" matches, since no digit follows the last percent sign.
QStringList placeholders(QString const& text)
{
    static QRegularExpression const pattern(QStringLiteral("%L?[0-9]+"));
    return all_matches(text, pattern);
}

// Attributes are part of the match, so a translation must keep them exactly. "<b>DOWNLOAD AND
// INSTALL</b>" gives "</b>" and "<b>" after sorting.
QStringList tags(QString const& text)
{
    static QRegularExpression const pattern(QStringLiteral("<[^>]*>"));
    return all_matches(text, pattern);
}

std::string describe(Key const& key)
{
    return (key.first + " / " + key.second).toStdString();
}

// Parsed at the first call and kept for the whole test run, so references to its entries stay
// valid.
Catalogue const& extracted()
{
    static Catalogue const texts = read_catalogue(QStringLiteral(CVU_EXTRACTED_TEXTS));
    return texts;
}

// Samples several contexts. MainWindow and fwup::MainWindow are different keys, and a text found
// under one does not count for the other.
TEST(TranslationCatalogues, TheExtractionFindsTheProgramsTexts)
{
    auto const& texts = extracted();
    ASSERT_EQ(texts.error, "");
    for (auto const& key :
         {Key{"MainWindow", "Connect a device to check for updates"},
          Key{"MainWindow", "%1 identified.\n\nChecking for updates..."},
          Key{"fwup::MainWindow", "Installation progress (%1%)"},
          Key{"fwup::MainWindow",
              "The detector does not allow an update at the moment, for example because its battery is low."},
          Key{"fwup::MainWindow", "The detector cannot keep its settings for this older software version."},
          Key{"fwup::MainWindow",
              "The detector did not confirm its new software. TRY AGAIN checks it again."},
          Key{"QCoreApplication", "<b>DOWNLOAD AND INSTALL</b> (%L1MB)"}, Key{"AboutDialog", "Credits"},
          Key{"ActivityIndicator", "Form"}, Key{"UserPromptDialog", "OK"}})
        EXPECT_EQ(texts.entries.count(key), 1u) << describe(key);
}

// Compares whole lists, so both a missing file and a surplus one fail. The sort brings the
// expected names into the name order in which entryList returns the files.
TEST(TranslationCatalogues, OneCatalogueForEachLanguageOfTheMenu)
{
    QStringList expected;
    for (auto const& translation : fwup::TRANSLATIONS)
        expected << QStringLiteral("corvane-update-utility_%1.ts").arg(translation.code);
    expected.sort();
    EXPECT_EQ(QDir(QStringLiteral(CVU_TRANSLATIONS_DIR)).entryList({"*.ts"}, QDir::Files), expected);
}

// The parameter is the language code, such as "de", which also forms the end of the catalogue's
// file name.
class TranslationCatalogue : public ::testing::TestWithParam<char const*> {
protected:
    QString code() const { return QString::fromLatin1(GetParam()); }
    Catalogue read() const
    {
        return read_catalogue(
            QStringLiteral(CVU_TRANSLATIONS_DIR "/corvane-update-utility_%1.ts").arg(code()));
    }
};

TEST_P(TranslationCatalogue, TranslatesEveryTextOfTheProgramCompletely)
{
    auto const catalogue = read();
    ASSERT_EQ(catalogue.error, "");
    // Only the start is compared, so a language with a region, such as "de_DE", passes for "de".
    EXPECT_TRUE(catalogue.language.startsWith(code())) << catalogue.language.toStdString();

    int copies = 0;
    for (auto const& [key, ignored] : extracted().entries) {
        auto const found = catalogue.entries.find(key);
        // A missing text is reported and skipped, so one run lists every gap and the end iterator
        // is never dereferenced.
        if (found == catalogue.entries.end()) {
            ADD_FAILURE() << "missing: " << describe(key);
            continue;
        }
        auto const& entry = found->second;
        EXPECT_EQ(entry.type, "") << describe(key);
        EXPECT_FALSE(entry.translation.isEmpty()) << describe(key);
        EXPECT_EQ(placeholders(entry.translation), placeholders(key.second)) << describe(key);
        EXPECT_EQ(tags(entry.translation), tags(key.second)) << describe(key);
        copies += entry.translation == key.second;
    }
    // A few texts read the same in many languages ("%1", "OK"); a catalogue of copies is no translation.
    if (code() != "en") {
        // At most a quarter may be copies: of 100 texts, 25 pass (100 <= 100) and 26 fail (104 >
        // 100). English is exempt because the source texts are English themselves.
        EXPECT_LE(copies * 4, static_cast<int>(extracted().entries.size())) << copies << " copies";
    }
}

TEST_P(TranslationCatalogue, LoadsAsTheProgramLoadsItAndGivesItsTranslations)
{
    QTranslator translator;
    // load may fall back to a shorter file name when the full one is absent, so its success alone
    // doesn't show that this language was found. The comparison below does.
    ASSERT_TRUE(translator.load("corvane-update-utility_" + code(), ":/translations"));
    EXPECT_FALSE(translator.isEmpty());
    auto const catalogue = read();
    for (auto const& [key, entry] : catalogue.entries) {
        // Entries with a type, or no longer in the extraction, are not compared here. The
        // completeness test reports those typed entries the program still needs.
        if (!entry.type.isEmpty() || !extracted().entries.count(key))
            continue;
        EXPECT_EQ(translator.translate(key.first.toUtf8(), key.second.toUtf8()), entry.translation)
            << describe(key);
    }
}

// Keeps characters inside tags out of the typography checks: the colon in a style attribute such
// as "color:red" is not punctuation.
QString without_markup(QString text)
{
    static QRegularExpression const tag(QStringLiteral("<[^>]*>"));
    return text.remove(tag);
}

// What the readers of each language expect of its punctuation and its register.
TEST_P(TranslationCatalogue, FollowsTheTypographyOfItsLanguage)
{
    static QRegularExpression const politeEnding(
        QStringLiteral("(ます|ません|ました|です|でした|ください)$"));
    bool const ellipsisCharacter = QStringList{"ja", "ko", "zh"}.contains(code());
    bool const fullWidthColon = QStringList{"ja", "zh"}.contains(code());
    // The loop's reference to the member keeps the whole temporary catalogue alive until the loop
    // ends.
    for (auto const& [key, entry] : read().entries) {
        if (!extracted().entries.count(key))
            continue;
        auto const text = without_markup(entry.translation);
        if (ellipsisCharacter) {
            EXPECT_FALSE(text.contains("...")) << describe(key);
        }
        if (fullWidthColon) {
            EXPECT_FALSE(text.contains(':')) << describe(key);
        }
        // Japanese sentences end politely throughout.
        if (code() == "ja") {
            // The piece after the last full stop is dropped: it is empty if the text ends with
            // one, and otherwise an unfinished sentence or a label. A text without a full stop is
            // therefore not checked, and removeLast always has an element to remove.
            auto sentences = text.split(QString::fromUtf8("。"));
            sentences.removeLast();
            for (auto const& sentence : sentences)
                EXPECT_TRUE(politeEnding.match(sentence.trimmed()).hasMatch()) << describe(key);
        }
        // A German compound with a name is hyphenated through: Corvane-Update-Programm.
        if (code() == "de" && text.contains("Update-Programm")) {
            EXPECT_TRUE(text.contains("Corvane-Update-Programm")) << describe(key);
        }
    }
}

// The battery message says what to restart, in each language's word for the detector.
TEST_P(TranslationCatalogue, SaysWhatToRestart)
{
    // Needs an entry for each language in the instantiation below, because at() throws for an
    // unknown code.
    std::map<QString, QString> const detector = {{"en", "detector"}, {"ar", "جهاز الكشف"}, {"de", "Detektor"},
                                                 {"es", "detector"}, {"fr", "détecteur"},  {"ja", "探知機"},
                                                 {"ko", "탐지기"},   {"mn", "детектор"},   {"pt", "detector"},
                                                 {"ru", "детектор"}, {"zh", "探测器"}};
    auto const catalogue = read();
    auto const found = catalogue.entries.find(
        {"fwup::MainWindow", "Battery Status Check Failed. Restart the detector then retry."});
    ASSERT_NE(found, catalogue.entries.end());
    EXPECT_TRUE(found->second.translation.contains(detector.at(code()), Qt::CaseInsensitive))
        << found->second.translation.toStdString();
}

// A window title that does not end with the program's name gets it appended by the desktop ("… — name"), so
// the About box's title, which holds the name, must end with it, or the name shows twice.
TEST_P(TranslationCatalogue, TheAboutTitleEndsWithTheProgramsName)
{
    auto const catalogue = read();
    auto const title = catalogue.entries.find({"fwup::MainWindow", "About %1"});
    auto const name = catalogue.entries.find({"Application Name", "Corvane Update Utility"});
    ASSERT_NE(title, catalogue.entries.end());
    ASSERT_NE(name, catalogue.entries.end());
    // Puts the translated name into the translated title, as in "About %1". A title with words
    // after the placeholder fails.
    EXPECT_TRUE(title->second.translation.arg(name->second.translation).endsWith(name->second.translation))
        << title->second.translation.toStdString();
}

// The window writes in PT Sans; what PT Sans lacks (Arabic, Chinese, Japanese, Korean) comes from a font
// of the writing system, so that no text shows as empty boxes.
bool has_a_font(char32_t character)
{
    // Answers are kept across languages, so fonts must be registered before the first question
    // about a character.
    static std::map<char32_t, bool> known;
    auto const found = known.find(character);
    if (found != known.end())
        return found->second;
    bool covered = false;
    for (auto const system : {QFontDatabase::Arabic, QFontDatabase::SimplifiedChinese,
                              QFontDatabase::Japanese, QFontDatabase::Korean})
        for (auto const& family : QFontDatabase::families(system))
            covered = covered || QFontMetrics(QFont(family)).inFontUcs4(character);
    return known[character] = covered;
}

TEST_P(TranslationCatalogue, EveryCharacterHasAFont)
{
    fwup::register_application_fonts();
    QFontMetrics const ptSans(QFont(QStringLiteral("PT Sans")));
    // Qt silently substitutes another family when one is absent. Without this check, the coverage
    // below could be measured on the wrong font.
    ASSERT_EQ(QFontInfo(QFont(QStringLiteral("PT Sans"))).family(), "PT Sans");
    bool const latinOrCyrillic = !QStringList{"ar", "ja", "ko", "zh"}.contains(code());
    std::set<char32_t> missing;
    for (auto const& [key, entry] : read().entries) {
        // UCS-4 yields whole code points, so a character outside the basic plane is tested once
        // and not as two surrogates.
        for (auto const character : entry.translation.toUcs4()) {
            if (QChar::category(character) == QChar::Other_Control || QChar::isSpace(character) ||
                ptSans.inFontUcs4(character))
                continue;
            // Latin and Cyrillic scripts stay in PT Sans throughout.
            if (latinOrCyrillic || !has_a_font(character))
                missing.insert(character);
        }
    }
    // The set holds each character once, and the failure prints them as code points, such as
    // U+00e9.
    QStringList names;
    for (auto const character : missing)
        names << QStringLiteral("U+%1").arg(character, 4, 16, QChar('0'));
    EXPECT_EQ(names, QStringList());
}

// Runs each TEST_P once per code and uses the code as the suffix of the test's name. A new
// language has to be added here as well as to fwup::TRANSLATIONS, which only the file list test
// consults.
INSTANTIATE_TEST_SUITE_P(Languages, TranslationCatalogue,
                         ::testing::Values("en", "ar", "de", "es", "fr", "ja", "ko", "mn", "pt", "ru", "zh"),
                         [](auto const& info) { return std::string(info.param); });

} // namespace
