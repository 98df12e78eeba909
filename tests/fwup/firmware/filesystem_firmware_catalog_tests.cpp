/*
 * Drives a catalog that keeps containers in a folder as copies named by the MD5 of their content,
 * next to a JSON manifest that says which firmware each copy holds. Fake managers and parsers in
 * the global registries decide what is written, listed or failed, while the catalog works on a
 * real temporary folder. After an add the tests look at the folder, the manifest on disk and the
 * listed firmware. The second half covers content read in while parsers run, and uses the
 * process's own entries under /proc to count reads and find files left open.
 */
#include "fwup/contracts/catalog_manager.h"
#include "fwup/contracts/firmware_file_parser.h"
#include "fwup/core/firmware_intake.h"
#include "fwup/core/global_registries.h"
#include "fwup/firmware/filesystem_firmware_catalog.h"
#include "tests/support/message_capture.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <stdexcept>

namespace {

constexpr auto MANIFEST = "firmware_file_catalog.json";
// The MD5 of the three bytes "abc" in lower-case hex, the form that md5_name gives.
constexpr auto ABC_MD5 = "900150983cd24fb0d6963f7d28e17f72";

// A firmware that names the managers that write an entry for it, and the one that fails on it.
class FakeCatalogFile : public fwup::IFirmwareCatalogFile {
public:
    FakeCatalogFile(QString path, QString name, QStringList managers = {"A"}, QString failingManager = {})
        : path_(std::move(path))
        , name_(std::move(name))
        , managers_(std::move(managers))
        , failingManager_(std::move(failingManager))
    {
    }
    QString path() const override { return path_; }
    fwup::ComponentVersions versions() const override { return {}; }
    fwup::DetectorType detectorType() const override { return fwup::DetectorType::PELLAM_MODEL_1; }

    QString const& name() const { return name_; }
    bool isWrittenBy(QString const& manager) const { return managers_.contains(manager); }
    bool failsIn(QString const& manager) const { return failingManager_ == manager; }

private:
    QString path_;
    QString name_;
    QStringList managers_;
    QString failingManager_;
};

// Keeps its entries under its own key, one per firmware name, and lists all of them for any detector.
class FakeCatalogManager : public fwup::ICatalogManager {
public:
    explicit FakeCatalogManager(QString key)
        : key_(std::move(key))
    {
    }

    // Drops the entry with the same name and appends the new one, so a firmware added again moves
    // to the end: with hw1 and hw2 stored, adding hw1 leaves hw2, hw1. A missing key reads as an
    // empty array. The manifest is touched only after both checks, so a manager that throws or
    // passes has not changed it itself.
    void updateEntry(QJsonObject& manifest, fwup::IFirmwareCatalogFile const& file,
                     QString const& md5) override
    {
        auto const& fake = dynamic_cast<FakeCatalogFile const&>(file);
        if (fake.failsIn(key_))
            throw std::runtime_error("unreasonable block indices");
        if (!fake.isWrittenBy(key_))
            return;
        QJsonArray entries;
        for (auto const& entry : manifest.value(key_).toArray())
            if (entry.toObject().value("name").toString() != fake.name())
                entries.append(entry);
        entries.append(QJsonObject{{"firmwareMd5Checksum", md5}, {"name", fake.name()}});
        manifest.insert(key_, entries);
    }

    // Ignores the identity and checks nothing it reads, so when a test expects a bad entry to be
    // missing, it is the catalog that removed it. The listed file points at the copy in the
    // catalog folder and carries the default manager list, whichever manager wrote the entry.
    std::vector<std::unique_ptr<fwup::IFirmwareCatalogFile>> firmwareFor(fwup::ISystemIdentity const&,
                                                                         QDir const& catalogDirectory,
                                                                         QJsonObject const& manifest) override
    {
        std::vector<std::unique_ptr<fwup::IFirmwareCatalogFile>> files;
        for (auto const& element : manifest.value(key_).toArray()) {
            auto const entry = element.toObject();
            files.push_back(std::make_unique<FakeCatalogFile>(
                catalogDirectory.absoluteFilePath(entry.value("firmwareMd5Checksum").toString()),
                entry.value("name").toString()));
        }
        return files;
    }

private:
    QString key_;
};

class AnyIdentity : public fwup::ISystemIdentity {
public:
    fwup::ComponentVersions versions() const override { return {}; }
    fwup::DetectorType detectorType() const override { return fwup::DetectorType::PELLAM_MODEL_1; }
    QString serialNumber() const override { return {}; }
    bool isSameSystem(ISystemIdentity const&) const override { return false; }
    std::optional<bool> componentsValid() const override { return {}; }
    std::unique_ptr<ISystemIdentity> clone() const override { return std::make_unique<AnyIdentity>(); }
    bool operator==(ISystemIdentity const&) const override { return false; }
};

struct Listed {
    QString path;
    QString name;
    friend bool operator==(Listed const&, Listed const&) = default;
};

// googletest finds this by argument-dependent lookup, which needs it in the same namespace as
// Listed, and uses it to print readable values when a comparison fails.
void PrintTo(Listed const& listed, std::ostream* out)
{
    *out << listed.name.toStdString() << " at " << listed.path.toStdString();
}

QString md5_name(QByteArray const& content)
{
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
}

class FilesystemFirmwareCatalogTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp_.isValid());
        // A is registered before B, and tests rely on that order: A writes before B fails, and A
        // is asked first for firmware.
        fwup::legacy_catalog_manager_registry() = {QSharedPointer<FakeCatalogManager>::create("A"),
                                                   QSharedPointer<FakeCatalogManager>::create("B")};
    }
    void TearDown() override { fwup::legacy_catalog_manager_registry().clear(); }

    QDir catalogDir() const { return QDir(temp_.filePath("data/catalog")); }
    QString inCatalog(QString const& name) const { return catalogDir().absoluteFilePath(name); }

    // Makes missing folders and overwrites an existing file, so it also serves to damage a copy or
    // a manifest in the catalog. The path is relative to the temporary folder. The checks are
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    QString writeFile(QString const& relativePath, QByteArray const& content) const
    {
        QString const path = temp_.filePath(relativePath);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(content), content.size());
        return path;
    }

    // Hidden entries are included so that a forgotten temporary file shows up too when a test
    // compares the exact list. The manifest sorts after the digests, as its name starts with "fi"
    // and a digest has only hex digits.
    QStringList catalogFolder() const
    {
        return catalogDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Gives an empty array for a file that cannot be opened, so a missing file and an empty one
    // look the same.
    QByteArray readFile(QString const& path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QJsonObject manifestOnDisk() const
    {
        QJsonParseError error;
        auto const document = QJsonDocument::fromJson(readFile(inCatalog(MANIFEST)), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError);
        EXPECT_TRUE(document.isObject());
        return document.object();
    }

    static std::vector<Listed> listed(fwup::FirmwareCatalog& catalog)
    {
        std::vector<Listed> result;
        for (auto const& file : catalog.firmwareForDetector(AnyIdentity()))
            result.push_back({file->path(), dynamic_cast<FakeCatalogFile const&>(*file).name()});
        return result;
    }

    QTemporaryDir temp_;
};

TEST_F(FilesystemFirmwareCatalogTest, TakesAContainerInUnderTheDigestOfItsContent)
{
    fwup::FilesystemFirmwareCatalog catalog(catalogDir());
    EXPECT_TRUE(catalogDir().exists());

    ASSERT_TRUE(catalog.addOrUpdateFirmware(FakeCatalogFile(writeFile("in/pellam.cvb", "abc"), "hw1")));

    EXPECT_EQ(catalogFolder(), (QStringList{ABC_MD5, MANIFEST}));
    EXPECT_EQ(readFile(inCatalog(ABC_MD5)), "abc");
    // Read while the catalog is still open: the add itself saves the manifest. B has no key, since
    // it wrote nothing.
    EXPECT_EQ(
        manifestOnDisk(),
        (QJsonObject{{"A", QJsonArray{QJsonObject{{"firmwareMd5Checksum", ABC_MD5}, {"name", "hw1"}}}}}));
    EXPECT_EQ(listed(catalog), (std::vector<Listed>{{inCatalog(ABC_MD5), "hw1"}}));
}

TEST_F(FilesystemFirmwareCatalogTest, KeepsOneCopyOfEqualContent)
{
    fwup::FilesystemFirmwareCatalog catalog(catalogDir());
    ASSERT_TRUE(catalog.addOrUpdateFirmware(FakeCatalogFile(writeFile("in/first.cvb", "abc"), "hw1")));
    // Same path, same content, other name: the copy is shared and a second entry is added. The
    // third add comes from another path under hw2 again, so it replaces that entry and still makes
    // no new copy.
    ASSERT_TRUE(catalog.addOrUpdateFirmware(FakeCatalogFile(writeFile("in/first.cvb", "abc"), "hw2")));
    ASSERT_TRUE(catalog.addOrUpdateFirmware(FakeCatalogFile(writeFile("elsewhere/renamed", "abc"), "hw2")));

    EXPECT_EQ(catalogFolder(), (QStringList{ABC_MD5, MANIFEST}));
    EXPECT_EQ(listed(catalog),
              (std::vector<Listed>{{inCatalog(ABC_MD5), "hw1"}, {inCatalog(ABC_MD5), "hw2"}}));
}

// Content of a copy's size may already be there, so it is hashed before it is copied; any other content is
// copied while it is hashed. Both end as whole copies under their digests, and nothing else is left behind.
TEST_F(FilesystemFirmwareCatalogTest, TakesInContentOfACopysSizeAndOfAnyOtherAlike)
{
    fwup::FilesystemFirmwareCatalog catalog(catalogDir());
    // "abc" goes into an empty folder, "xyz" then meets a copy of its own size 3, and "longer"
    // with 6 bytes meets none.
    for (QByteArray const& content : {QByteArray("abc"), QByteArray("xyz"), QByteArray("longer")})
        ASSERT_TRUE(
            catalog.addOrUpdateFirmware(FakeCatalogFile(writeFile("in/" + content, content), content)));

    QStringList expected{md5_name("abc"), md5_name("xyz"), md5_name("longer"), MANIFEST};
    expected.sort();
    EXPECT_EQ(catalogFolder(), expected);
    for (QByteArray const& content : {QByteArray("abc"), QByteArray("xyz"), QByteArray("longer")})
        EXPECT_EQ(readFile(inCatalog(md5_name(content))), content);
}

TEST_F(FilesystemFirmwareCatalogTest, AReopenedCatalogListsTheSameFirmware)
{
    std::vector<Listed> before;
    {
        fwup::FilesystemFirmwareCatalog catalog(catalogDir());
        ASSERT_TRUE(catalog.addOrUpdateFirmware(FakeCatalogFile(writeFile("in/a.cvb", "abc"), "first")));
        ASSERT_TRUE(catalog.addOrUpdateFirmware(FakeCatalogFile(writeFile("in/b.cvb", "other"), "second")));
        before = listed(catalog);
    }
    ASSERT_EQ(before.size(), 2u);
    fwup::FilesystemFirmwareCatalog reopened(catalogDir());
    EXPECT_EQ(listed(reopened), before);
}

TEST_F(FilesystemFirmwareCatalogTest, DropsEntriesWhoseCopyIsGone)
{
    {
        fwup::FilesystemFirmwareCatalog catalog(catalogDir());
        ASSERT_TRUE(catalog.addOrUpdateFirmware(FakeCatalogFile(writeFile("in/a.cvb", "abc"), "kept")));
        ASSERT_TRUE(catalog.addOrUpdateFirmware(FakeCatalogFile(writeFile("in/b.cvb", "other"), "lost1")));
        // Same content as lost1, so both entries name one copy. Removing that single file
        // therefore costs two entries and gives two messages.
        ASSERT_TRUE(catalog.addOrUpdateFirmware(FakeCatalogFile(writeFile("in/b.cvb", "other"), "lost2")));
    }
    auto const lostCopy = manifestOnDisk()["A"].toArray()[1].toObject()["firmwareMd5Checksum"].toString();
    ASSERT_TRUE(QFile::remove(inCatalog(lostCopy)));

    {
        cvu::test::MessageCapture capture;
        fwup::FilesystemFirmwareCatalog catalog(catalogDir());
        EXPECT_EQ(listed(catalog), (std::vector<Listed>{{inCatalog(ABC_MD5), "kept"}}));
        EXPECT_EQ(capture.texts().filter("No file for").size(), 2);
    }
    EXPECT_EQ(manifestOnDisk()["A"].toArray().size(), 1);
}

TEST_F(FilesystemFirmwareCatalogTest, TakesOnlyABareLowerCaseDigestAsTheNameOfACopy)
{
    QString const upperCase = QString(ABC_MD5).toUpper();
    // Real files are placed at the upper-case name and outside the folder, so those entries are
    // refused for the form of their checksum and not for a missing file.
    writeFile("data/catalog/" + QString(ABC_MD5), "abc");
    writeFile("data/catalog/" + upperCase, "abc");
    writeFile("data/outside/" + QString(ABC_MD5), "abc");

    auto const entry = [](QJsonValue checksum, QString name) {
        return QJsonObject{{"firmwareMd5Checksum", checksum}, {"name", name}};
    };
    QJsonArray const entries{entry(ABC_MD5, "good"),
                             entry(upperCase, "upper case"),
                             entry("../outside/" + QString(ABC_MD5), "outside the folder"),
                             entry(temp_.filePath("data/outside/") + ABC_MD5, "absolute path"),
                             entry(QString(ABC_MD5).left(31), "too short"),
                             entry(QString(ABC_MD5) + "0", "too long"),
                             entry(QString(ABC_MD5).replace(0, 1, "g"), "not hexadecimal"),
                             entry(12345, "not a string"),
                             QJsonObject{{"name", "no checksum"}},
                             QJsonValue("not an object")};
    writeFile("data/catalog/" + QString(MANIFEST),
              QJsonDocument(QJsonObject{{"A", entries}, {"B", QJsonObject{{"not", "an array"}}}}).toJson());

    {
        fwup::FilesystemFirmwareCatalog catalog(catalogDir());
        EXPECT_EQ(listed(catalog), (std::vector<Listed>{{inCatalog(ABC_MD5), "good"}}));
    }
    // Everything refused is gone from the saved manifest, and the object under B, which is no
    // array, has become an empty array.
    EXPECT_EQ(manifestOnDisk(),
              (QJsonObject{{"A", QJsonArray{entry(ABC_MD5, "good")}}, {"B", QJsonArray{}}}));
}

// Reads as firmware named after its content every copy whose content begins with "firmware".
class ContentParser : public fwup::FirmwareFileParser {
public:
    std::vector<std::unique_ptr<fwup::IFirmwareCatalogFile>> parseFile(QString const& path) override
    {
        std::vector<std::unique_ptr<fwup::IFirmwareCatalogFile>> found;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            QByteArray const content = file.readAll();
            if (content.startsWith("firmware"))
                found.push_back(std::make_unique<FakeCatalogFile>(path, QString::fromLatin1(content)));
        }
        return found;
    }
};

TEST_F(FilesystemFirmwareCatalogTest, KeepsADamagedManifestAsideAndRebuildsItFromTheCopiesThatParse)
{
    fwup::global_firmware_file_parser_registry() = {QSharedPointer<ContentParser>::create()};
    // One manifest is cut off and does not parse; the other is valid JSON but has an array where
    // the object belongs. Both count as damaged.
    for (QByteArray const& damaged : {QByteArray("{ \"A\": [ {\"firmwareMd5"), QByteArray("[{\"A\": []}]")}) {
        SCOPED_TRACE(damaged.toStdString());
        QDir(temp_.filePath("data")).removeRecursively();
        writeFile("data/catalog/" + md5_name("firmware one"), "firmware one");
        writeFile("data/catalog/" + md5_name("firmware two"), "firmware two");
        // Its name matches its content, but the parser finds no firmware in it, so it gets no
        // entry.
        writeFile("data/catalog/" + md5_name("not firmware"), "not firmware");
        // A copy whose content no longer matches its name is left out.
        writeFile("data/catalog/" + md5_name("firmware three"), "firmware thr");
        writeFile("data/catalog/" + QString(MANIFEST), damaged);

        cvu::test::MessageCapture capture;
        {
            fwup::FilesystemFirmwareCatalog catalog(catalogDir());
            // Four copies are on disk and two are listed. The shortened "firmware thr" would
            // satisfy the parser, so it is the digest that keeps it out.
            EXPECT_EQ(listed(catalog),
                      (std::vector<Listed>{{inCatalog(md5_name("firmware one")), "firmware one"},
                                           {inCatalog(md5_name("firmware two")), "firmware two"}}));
        }
        EXPECT_TRUE(capture.contains("The firmware catalog manifest"));
        EXPECT_TRUE(capture.contains("is damaged"));
        auto const kept = catalogDir().entryList({QString(MANIFEST) + ".damaged-*"}, QDir::Files);
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(readFile(inCatalog(kept.front())), damaged);
        EXPECT_EQ(manifestOnDisk()["A"].toArray().size(), 2);
    }
    fwup::global_firmware_file_parser_registry().clear();
}

// The manifest is rebuilt once the families' parsers are there, not when the catalog is made.
TEST_F(FilesystemFirmwareCatalogTest, RebuildsADamagedManifestAtItsFirstUse)
{
    writeFile("data/catalog/" + md5_name("firmware one"), "firmware one");
    writeFile("data/catalog/" + QString(MANIFEST), "{ not json");
    fwup::FilesystemFirmwareCatalog catalog(catalogDir());
    // Registered after the catalog was made: a rebuild in the constructor would have found no
    // parser and lost "firmware one".
    fwup::global_firmware_file_parser_registry() = {QSharedPointer<ContentParser>::create()};
    ASSERT_TRUE(catalog.addOrUpdateFirmware(FakeCatalogFile(writeFile("in/a.cvb", "abc"), "added")));
    // The rebuilt entry is listed before the added one, so the rebuild ran before the add wrote
    // its entry.
    EXPECT_EQ(listed(catalog), (std::vector<Listed>{{inCatalog(md5_name("firmware one")), "firmware one"},
                                                    {inCatalog(ABC_MD5), "added"}}));
    fwup::global_firmware_file_parser_registry().clear();
}

TEST_F(FilesystemFirmwareCatalogTest, ReplacesACopyThatNoLongerHoldsItsContent)
{
    fwup::FilesystemFirmwareCatalog catalog(catalogDir());
    // "ab" differs from "abc" in size; "abd" has the same size, so only reading the copy can tell
    // that it changed.
    for (QByteArray const& changed : {QByteArray("ab"), QByteArray("abd")}) {
        SCOPED_TRACE(changed.toStdString());
        ASSERT_TRUE(catalog.addOrUpdateFirmware(FakeCatalogFile(writeFile("in/a.cvb", "abc"), "hw1")));
        writeFile("data/catalog/" + QString(ABC_MD5), changed);
        cvu::test::MessageCapture capture;
        ASSERT_TRUE(catalog.addOrUpdateFirmware(FakeCatalogFile(writeFile("in/a.cvb", "abc"), "hw1")));
        EXPECT_EQ(readFile(inCatalog(ABC_MD5)), "abc");
        EXPECT_TRUE(capture.contains("no longer holds its content; replacing it"));
    }
}

TEST_F(FilesystemFirmwareCatalogTest, WritesAnEmptyManifestAtExitWhenNothingWasAdded)
{
    {
        // Nothing is called on the catalog; its destructor writes the file.
        fwup::FilesystemFirmwareCatalog catalog(catalogDir());
    }
    EXPECT_EQ(manifestOnDisk(), QJsonObject());
}

TEST_F(FilesystemFirmwareCatalogTest, AFailingManagerLeavesManifestAndFolderAsTheyWere)
{
    {
        fwup::FilesystemFirmwareCatalog catalog(catalogDir());
        ASSERT_TRUE(catalog.addOrUpdateFirmware(FakeCatalogFile(writeFile("in/a.cvb", "abc"), "good")));
        auto const folderBefore = catalogFolder();
        auto const manifestBefore = readFile(inCatalog(MANIFEST));

        cvu::test::MessageCapture capture;
        // The first manager writes its entry before the second one fails.
        EXPECT_FALSE(catalog.addOrUpdateFirmware(
            FakeCatalogFile(writeFile("in/b.cvb", "other"), "broken", {"A", "B"}, "B")));
        EXPECT_TRUE(capture.contains("Failed to update firmware entry: unreasonable block indices"));

        // The entry that A wrote has to be undone, and no copy of "other" may remain; a leftover
        // would show in this list.
        EXPECT_EQ(catalogFolder(), folderBefore);
        EXPECT_EQ(readFile(inCatalog(MANIFEST)), manifestBefore);
        EXPECT_EQ(listed(catalog), (std::vector<Listed>{{inCatalog(ABC_MD5), "good"}}));
    }
    // If the failed entry had stayed in memory and been saved when the first catalog closed, it
    // would show up here.
    fwup::FilesystemFirmwareCatalog reopened(catalogDir());
    EXPECT_EQ(listed(reopened), (std::vector<Listed>{{inCatalog(ABC_MD5), "good"}}));
}

TEST_F(FilesystemFirmwareCatalogTest, AFailedSaveUndoesTheAdd)
{
    // A folder in the manifest's place cannot be replaced by a file.
    ASSERT_TRUE(QDir().mkpath(inCatalog(MANIFEST)));
    fwup::FilesystemFirmwareCatalog catalog(catalogDir());

    cvu::test::MessageCapture capture;
    EXPECT_FALSE(catalog.addOrUpdateFirmware(FakeCatalogFile(writeFile("in/a.cvb", "abc"), "first")));
    EXPECT_TRUE(capture.contains("Failed to open manifest for saving:"));
    // The one name left is the folder itself: the copy is taken back, since without a saved
    // manifest nothing would name it.
    EXPECT_EQ(catalogFolder(), QStringList{MANIFEST});
    EXPECT_TRUE(listed(catalog).empty());
}

TEST_F(FilesystemFirmwareCatalogTest, RefusesAFileItCannotRead)
{
    struct Case {
        QString path;
        char const* message;
    };
    QDir().mkpath(temp_.filePath("in/folder.cvb"));
    fwup::FilesystemFirmwareCatalog catalog(catalogDir());
    for (auto const& [path, message] :
         {Case{temp_.filePath("in/missing.cvb"), "Cannot add non-existent file"},
          Case{temp_.filePath("in/folder.cvb"), "Failed to open"}}) {
        SCOPED_TRACE(message);
        cvu::test::MessageCapture capture;
        EXPECT_FALSE(catalog.addOrUpdateFirmware(FakeCatalogFile(path, "unreadable")));
        EXPECT_TRUE(capture.contains(message));
    }
    EXPECT_TRUE(catalogFolder().isEmpty());
    EXPECT_TRUE(listed(catalog).empty());
}

TEST_F(FilesystemFirmwareCatalogTest, AFolderThatCannotBeMadeGivesACatalogThatTakesNothing)
{
    // The parent is a plain file, so the folder cannot be created, whatever rights the test runs
    // with.
    QDir const impossible(writeFile("a-file", "x") + "/catalog");
    cvu::test::MessageCapture capture;
    fwup::FilesystemFirmwareCatalog catalog(impossible);
    EXPECT_TRUE(capture.contains("Failed to create firmware catalog at"));
    EXPECT_FALSE(catalog.addOrUpdateFirmware(FakeCatalogFile(writeFile("in/a.cvb", "abc"), "first")));
    EXPECT_TRUE(listed(catalog).empty());
}

TEST_F(FilesystemFirmwareCatalogTest, ListsTheFirmwareOfTheFirstManagerThatHasAny)
{
    fwup::FilesystemFirmwareCatalog catalog(catalogDir());
    EXPECT_TRUE(listed(catalog).empty());

    ASSERT_TRUE(catalog.addOrUpdateFirmware(FakeCatalogFile(writeFile("in/a.cvb", "abc"), "of B", {"B"})));
    EXPECT_EQ(listed(catalog), (std::vector<Listed>{{inCatalog(ABC_MD5), "of B"}}));

    // A is registered first, so once it has an entry its list is the whole answer and B's is left
    // out; the two lists are not merged.
    ASSERT_TRUE(catalog.addOrUpdateFirmware(FakeCatalogFile(writeFile("in/a.cvb", "abc"), "of A", {"A"})));
    EXPECT_EQ(listed(catalog), (std::vector<Listed>{{inCatalog(ABC_MD5), "of A"}}));
}

// --- Reading a file in while it is parsed ------------------------------------------------------------------

// What this process has read from files so far, by the kernel's count over all its threads.
qint64 bytes_read()
{
    // rchar counts the bytes that read calls returned, cached or not, so a file just written by
    // the test still counts in full. A result of -1 means that the count could not be read.
    QFile io("/proc/self/io");
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (auto const& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// What this process holds open below the folder, named or not.
QStringList open_below(QString const& folder)
{
    QStringList open;
    // Each entry here is a link to an open file. A file that was unlinked while open still has its
    // folder in the link, with " (deleted)" at the end, and so is found as well. The "/" added to
    // the folder keeps out another folder whose name merely begins the same.
    QDir const descriptors("/proc/self/fd");
    for (auto const& descriptor : descriptors.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        auto const target = QFile::symLinkTarget(descriptors.filePath(descriptor));
        if (target.startsWith(folder + "/"))
            open << target;
    }
    return open;
}

// Looks for the exact path, so the caller has to give it in the form the kernel shows, with links
// resolved.
bool is_open(QString const& path)
{
    return open_below(QFileInfo(path).absolutePath()).contains(path);
}

// Once the file is no longer open here: the staging read all of it.
void wait_until_read(QString const& path)
{
    // Gives up quietly after 10 seconds. The loop also ends at once when the file is not open yet,
    // so the staging must have opened it before this is called.
    QDeadlineTimer const limit(10000);
    while (is_open(path) && !limit.hasExpired())
        QThread::msleep(1);
}

QByteArray random_content(qsizetype size)
{
    QByteArray content(size, Qt::Uninitialized);
    // Seeded with the size, so equal sizes give equal bytes in every run and a failure can be
    // repeated. The chunks differ from one another, so a copy with a chunk lost, doubled or
    // misplaced gets another digest.
    QRandomGenerator generator(size);
    for (auto& byte : content)
        byte = static_cast<char>(generator.generate());
    return content;
}

// More than one chunk of the copy, and not a whole number of them.
constexpr qsizetype CONTENT_SIZE = (3 << 20) + 4321;

class ParserOfTheTest : public fwup::FirmwareFileParser {
public:
    std::vector<std::unique_ptr<fwup::IFirmwareCatalogFile>> parseFile(QString const& path) override
    {
        return parse(path);
    }
    // Set by the test before a file is taken in; calling an empty std::function throws
    // std::bad_function_call.
    std::function<std::vector<std::unique_ptr<fwup::IFirmwareCatalogFile>>(QString const&)> parse;
};

// Finds the named firmware in every file, without reading it.
std::function<std::vector<std::unique_ptr<fwup::IFirmwareCatalogFile>>(QString const&)>
finding(QStringList const& names, QStringList const& managers = {"A"}, QString const& failingManager = {})
{
    return [=](QString const& path) {
        std::vector<std::unique_ptr<fwup::IFirmwareCatalogFile>> found;
        for (auto const& name : names)
            found.push_back(std::make_unique<FakeCatalogFile>(path, name, managers, failingManager));
        return found;
    };
}

// Adds a parser to the fixture above and undoes the setup in reverse order. The pointer is kept so
// that a test can change what the registered parser does from case to case.
class CatalogStagingTest : public FilesystemFirmwareCatalogTest {
protected:
    void SetUp() override
    {
        FilesystemFirmwareCatalogTest::SetUp();
        parser = QSharedPointer<ParserOfTheTest>::create();
        fwup::global_firmware_file_parser_registry() = {parser};
    }
    void TearDown() override
    {
        fwup::global_firmware_file_parser_registry().clear();
        FilesystemFirmwareCatalogTest::TearDown();
    }

    // The links in /proc hold resolved paths, hence canonicalPath(). It is empty for a folder that
    // does not exist, and the search would then match any absolute path, so call this only once a
    // catalog has made its folder.
    QStringList openInCatalog() const { return open_below(catalogDir().canonicalPath()); }

    QSharedPointer<ParserOfTheTest> parser;
};

// The parsers do not read the file here, so what the process reads is what the catalog reads: the file
// once, and a copy already there once, to check it still holds its content.
TEST_F(CatalogStagingTest, AFileOfSeveralFirmwaresIsReadOnceForAllOfThemIntoAWholeCopy)
{
    struct Case {
        char const* name;
        bool catalogued;
        int readsOfTheContent;
    };
    auto const content = random_content(CONTENT_SIZE);
    auto const md5 = md5_name(content);
    for (auto const& [name, catalogued, readsOfTheContent] :
         {Case{"new content", false, 1}, Case{"content the catalog holds already", true, 2}}) {
        SCOPED_TRACE(name);
        QDir(temp_.filePath("data")).removeRecursively();
        fwup::FilesystemFirmwareCatalog catalog(catalogDir());
        // Puts the same content in from another file before the count starts, so the intake that
        // is measured meets a copy that is already there.
        if (catalogued) {
            ASSERT_TRUE(
                catalog.addOrUpdateFirmware(FakeCatalogFile(writeFile("in/first.cvb", content), "hw1")));
        }
        parser->parse = finding({"hw1", "hw2", "hw3"});
        auto const path = writeFile("in/pellam.cvb", content);
        fwup::FirmwareIntake intake(catalog);
        QSignalSpy settled(&intake, &fwup::FirmwareIntake::settled);

        // Taken around the intake alone: the checks below read the copy themselves and would spoil
        // the count.
        auto const before = bytes_read();
        intake.takeFiles({path}, nullptr, {});
        ASSERT_TRUE(settled.wait(10000));
        auto const read = bytes_read() - before;

        // The limit is half a content above the expected reads: with CONTENT_SIZE = 3150049, one
        // read may reach 4725072 bytes and two may reach 7875121. One read too many adds a whole
        // content and goes over, while small reads such as that of /proc itself fit in.
        EXPECT_LT(read, (readsOfTheContent * 2 + 1) * CONTENT_SIZE / 2)
            << read << " bytes read for " << CONTENT_SIZE << " bytes of content";
        EXPECT_EQ(catalogFolder(), (QStringList{md5, MANIFEST}));
        EXPECT_EQ(readFile(inCatalog(md5)), content);
        // In the second case hw1 is there already; adding it again moves it to the end, and hw2
        // and hw3 follow, so the order is the same in both.
        EXPECT_EQ(
            listed(catalog),
            (std::vector<Listed>{{inCatalog(md5), "hw1"}, {inCatalog(md5), "hw2"}, {inCatalog(md5), "hw3"}}));
        EXPECT_EQ(openInCatalog(), QStringList());
    }
}

TEST_F(CatalogStagingTest, ContentNoAddTakesLeavesNothingBehind)
{
    struct Case {
        char const* name;
        std::function<std::vector<std::unique_ptr<fwup::IFirmwareCatalogFile>>(QString const&)> parse;
    };
    // The parser may finish before or after the content is fully read, or throw; in each case the
    // content read in has to go when no add uses it.
    Case const cases[] = {
        {"no firmware found at once", finding({})},
        {"no firmware found once the catalog read it all",
         [](QString const& path) {
             wait_until_read(path);
             return finding({})(path);
         }},
        {"a parser that throws",
         [](QString const&) -> std::vector<std::unique_ptr<fwup::IFirmwareCatalogFile>> {
             throw std::runtime_error("truncated container");
         }},
    };
    fwup::FilesystemFirmwareCatalog catalog(catalogDir());
    auto const path = writeFile("in/pellam.cvb", random_content(CONTENT_SIZE));
    for (auto const& [name, parse] : cases) {
        SCOPED_TRACE(name);
        parser->parse = parse;
        // A parser that throws counts as finding nothing; the exception does not reach the caller.
        EXPECT_EQ(fwup::add_firmware_from_file(path, catalog).found, 0u);
        EXPECT_EQ(catalogFolder(), QStringList());
        EXPECT_EQ(openInCatalog(), QStringList());
    }
}

// A file can change between the reading ahead and the add; the add takes what the file holds then.
TEST_F(CatalogStagingTest, AFileChangedSinceItWasReadInIsTakenAsItIsNow)
{
    struct Case {
        char const* name;
        std::function<void(QString const& path, QByteArray const& changed)> change;
    };
    auto const rewrite = [this](QString const& path, QByteArray const& changed) {
        writeFile(QDir(temp_.path()).relativeFilePath(path), changed);
    };
    // Each case leaves a different trace: a new size, another file under the same name, or just a
    // new modification time. Comparing sizes alone would miss the last two and take the old
    // content.
    Case const cases[] = {
        {"rewritten longer",
         [&](QString const& path, QByteArray const& changed) {
             rewrite(path, changed + "!");
         }},
        {"replaced by a file of the same size",
         [&](QString const& path, QByteArray const& changed) {
             auto const other = path + ".new";
             rewrite(other, changed);
             // std::rename puts the new file over the old one here; QFile::rename would refuse, as
             // the target exists.
             ASSERT_EQ(std::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()),
                       0);
         }},
        {"rewritten at the same size",
         [&](QString const& path, QByteArray const& changed) {
             auto const modified = QFileInfo(path).lastModified();
             rewrite(path, changed);
             QFile file(path);
             // ReadWrite and not WriteOnly, which would empty the file just written.
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             // Set 10 seconds past the old time, because a rewrite this soon after could otherwise
             // carry the same timestamp on a coarse clock.
             ASSERT_TRUE(file.setFileTime(modified.addSecs(10), QFileDevice::FileModificationTime));
         }},
    };
    for (auto const& [name, change] : cases) {
        SCOPED_TRACE(name);
        QDir(temp_.filePath("data")).removeRecursively();
        auto const original = random_content(CONTENT_SIZE);
        auto changed = original;
        changed[0] = static_cast<char>(~changed[0]);
        auto const path = writeFile("in/pellam.cvb", original);
        fwup::FilesystemFirmwareCatalog catalog(catalogDir());

        // Held until the end of the round, so the reading ahead is still alive when the add runs.
        // The change comes after wait_until_read, so that what was read in is the old content and
        // the add has to notice the difference.
        auto const staging = catalog.stageContent(path);
        ASSERT_NE(staging, nullptr);
        wait_until_read(path);
        change(path, changed);
        ASSERT_TRUE(catalog.addOrUpdateFirmware(FakeCatalogFile(path, "hw1")));

        auto const now = readFile(path);
        ASSERT_NE(now, original);
        EXPECT_EQ(catalogFolder(), (QStringList{md5_name(now), MANIFEST}));
        EXPECT_EQ(readFile(inCatalog(md5_name(now))), now);
        EXPECT_EQ(listed(catalog), (std::vector<Listed>{{inCatalog(md5_name(now)), "hw1"}}));
    }
}

TEST_F(CatalogStagingTest, AFailedAddOfReadInContentLeavesTheCatalogAsItWas)
{
    struct Case {
        char const* name;
        std::function<void(fwup::FilesystemFirmwareCatalog&)> before;
        QString failingManager;
    };
    // The first case fails after A has written its entry, the second after the managers are done,
    // at the saving step.
    Case const cases[] = {
        {"a manager fails",
         [this](fwup::FilesystemFirmwareCatalog& catalog) {
             ASSERT_TRUE(catalog.addOrUpdateFirmware(FakeCatalogFile(writeFile("in/a.cvb", "abc"), "good")));
         },
         "B"},
        // A folder in the manifest's place cannot be replaced by a file.
        {"the manifest cannot be saved",
         [this](fwup::FilesystemFirmwareCatalog&) { QDir().mkpath(inCatalog(MANIFEST)); },
         {}},
    };
    auto const path = writeFile("in/pellam.cvb", random_content(CONTENT_SIZE));
    for (auto const& [name, before, failingManager] : cases) {
        SCOPED_TRACE(name);
        QDir(temp_.filePath("data")).removeRecursively();
        fwup::FilesystemFirmwareCatalog catalog(catalogDir());
        before(catalog);
        auto const folderBefore = catalogFolder();
        // In the second case the manifest is a folder, so both reads give an empty array and the
        // folder listing does the checking.
        auto const manifestBefore = readFile(inCatalog(MANIFEST));
        auto const listedBefore = listed(catalog);

        parser->parse = finding({"broken"}, {"A", "B"}, failingManager);
        // This counts what the parser found, not what was added, so it is 1 although the add
        // fails.
        EXPECT_EQ(fwup::add_firmware_from_file(path, catalog).found, 1u);

        EXPECT_EQ(catalogFolder(), folderBefore);
        EXPECT_EQ(readFile(inCatalog(MANIFEST)), manifestBefore);
        EXPECT_EQ(listed(catalog), listedBefore);
        EXPECT_EQ(openInCatalog(), QStringList());
    }
}

// Of one container's firmware, one whose manager fails is left out and the others are taken, with the copy
// they name.
TEST_F(CatalogStagingTest, AFirmwareWhoseManagerFailsIsLeftOutOfItsContainersAdd)
{
    auto const path = writeFile("in/pellam.cvb", random_content(CONTENT_SIZE));
    fwup::FilesystemFirmwareCatalog catalog(catalogDir());
    parser->parse = [](QString const& found) {
        std::vector<std::unique_ptr<fwup::IFirmwareCatalogFile>> files;
        files.push_back(std::make_unique<FakeCatalogFile>(found, "good", QStringList{"A", "B"}));
        // A writes an entry for this one before B throws, so that entry has to be taken back
        // without touching the entries of "good".
        files.push_back(std::make_unique<FakeCatalogFile>(found, "broken", QStringList{"A", "B"}, "B"));
        return files;
    };

    auto const taken = fwup::add_firmware_from_file(path, catalog);

    EXPECT_EQ(taken.found, 2u);
    EXPECT_FALSE(taken.allTaken);
    auto const copy = md5_name(readFile(path));
    // The copy stays, since the entry of "good" still names it; taking back "broken" must not
    // remove it.
    EXPECT_EQ(catalogFolder(), (QStringList{copy, MANIFEST}));
    EXPECT_EQ(listed(catalog), (std::vector<Listed>{{inCatalog(copy), "good"}}));
    EXPECT_EQ(openInCatalog(), QStringList());
}

} // namespace
