// The utility killed outright while it writes a file, at moments the test sees from outside: the next
// start must find whole files, never a part of one taken for firmware, and the killed run's log kept.
#include "startup_process.h"
#include "tests/fwup/firmware/pellam_containers.h"
#include "tests/support/fake_update_service.h"

#include <QDeadlineTimer>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <optional>
#include <ostream>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using namespace startup_test;

// --- The child's files, as the kernel shows them -----------------------------------------------------------

struct OpenFile {
    QString path;
    QString folder;
    qint64 size = 0;
    bool writable = false;
    // Where the next read or write of the descriptor goes.
    qint64 position = 0;
    // No name leads to it: made without one, or removed.
    bool unnamed = false;
};

// The files below `root` that the child has open. Looked at thousands of times a run, so kept cheap: the
// other descriptors are passed over on their link alone.
std::vector<OpenFile> open_files(qint64 pid, QByteArray const& root)
{
    std::vector<OpenFile> files;
    auto const process = QByteArray("/proc/") + QByteArray::number(pid);
    DIR* const descriptors = ::opendir(process + "/fd");
    if (!descriptors)
        return files;
    while (dirent const* entry = ::readdir(descriptors)) {
        auto const link = process + "/fd/" + entry->d_name;
        char target[4096];
        auto const length = ::readlink(link.constData(), target, sizeof target);
        if (length <= 0 || !QByteArray::fromRawData(target, length).startsWith(root))
            continue;
        // A file made without a name, or removed, carries this mark.
        auto path = QString::fromLocal8Bit(target, length);
        bool const unnamed = path.endsWith(QLatin1String(" (deleted)"));
        if (unnamed)
            path.chop(10);
        // The link leads to the open file itself, named or not.
        struct stat status {};
        ::stat(link.constData(), &status);
        auto const info = read_all(QString::fromLocal8Bit(process + "/fdinfo/" + entry->d_name));
        auto const field = [&info](QByteArray const& name) {
            return info.mid(info.indexOf(name + ":") + name.size() + 1).split('\n').first().trimmed();
        };
        files.push_back({path, QFileInfo(path).absolutePath(), status.st_size,
                         (field("flags").toInt(nullptr, 8) & O_ACCMODE) != O_RDONLY,
                         field("pos").toLongLong(), unnamed});
    }
    ::closedir(descriptors);
    return files;
}

bool is_log(OpenFile const& file)
{
    return QFileInfo(file.path).fileName().startsWith(QLatin1String("log_"));
}

// The temporary side of an atomic write in the folder, while it is written: a file made without a name. To
// replace a file, the write links it under a temporary name an instant before it renames it into place; a
// run killed in that instant leaves that name behind, which is not the moment a test means.
std::optional<OpenFile> written_in(std::vector<OpenFile> const& files, QString const& folder)
{
    for (auto const& file : files)
        if (file.writable && file.unnamed && file.folder == folder && !is_log(file))
            return file;
    return std::nullopt;
}

bool is_open(std::vector<OpenFile> const& files, QString const& path)
{
    return std::any_of(files.begin(), files.end(),
                       [&path](OpenFile const& file) { return file.path == path; });
}

bool is_stopped(qint64 pid)
{
    auto const status = read_all(QStringLiteral("/proc/%1/stat").arg(pid));
    // "pid (name) state ...", where the name may hold anything.
    auto const state = status.mid(status.lastIndexOf(')') + 2, 1);
    return state == "T" || state == "t";
}

// How the wait for a moment ended.
enum class Sighting {
    // The child is stopped at the moment.
    SEEN,
    // The child is stopped past the moment, which fell inside one of its slices: a busy machine stretches
    // them.
    MISSED,
    // The child ended, or the moment did not come in time.
    NOT_SEEN,
};

using Judge = std::function<bool(std::vector<OpenFile> const&)>;

// Lets the child run in short slices and looks at its files while it is stopped: the moment seen is the
// moment it is killed at, and a busy machine that delays the test delays the child as well. `past`, when
// given, tells that the moment has gone by unseen.
Sighting stop_when(qint64 pid, QByteArray const& root, Judge const& reached, Judge const& past, int limitMs)
{
    constexpr unsigned long SLICE_US = 1000;
    // Finer while the child writes and for a while after, where the moments are: one atomic write often
    // follows another.
    constexpr unsigned long WRITING_SLICE_US = 100;
    constexpr int FINE_SLICES_AFTER_A_WRITE = 100;
    // A child inside a sync or a page fault stops only once it returns, which a busy disk stretches to
    // seconds.
    constexpr int STOPPING_LIMIT_MS = 30000;
    constexpr unsigned long STOPPING_SLICE_US = 100;
    auto const child = static_cast<pid_t>(pid);
    int fineSlices = 0;
    QDeadlineTimer const deadline(limitMs);
    while (!deadline.hasExpired()) {
        if (::kill(child, SIGSTOP) != 0)
            return Sighting::NOT_SEEN;
        QDeadlineTimer const stopping(STOPPING_LIMIT_MS);
        while (!is_stopped(pid)) {
            if (stopping.hasExpired())
                return Sighting::NOT_SEEN;
            QThread::usleep(STOPPING_SLICE_US);
        }
        auto const files = open_files(pid, root);
        if (reached(files))
            return Sighting::SEEN;
        if (past && past(files))
            return Sighting::MISSED;
        if (std::any_of(files.begin(), files.end(),
                        [](OpenFile const& file) { return file.writable && !is_log(file); }))
            fineSlices = FINE_SLICES_AFTER_A_WRITE;
        ::kill(child, SIGCONT);
        QCoreApplication::processEvents();
        QThread::usleep(fineSlices-- > 0 ? WRITING_SLICE_US : SLICE_US);
    }
    return Sighting::NOT_SEEN;
}

// The folder's files and folders below it, copied into `to`.
bool copy_tree(QString const& from, QString const& to)
{
    if (!QDir().mkpath(to))
        return false;
    QDirIterator entries(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        auto const entry = entries.next();
        auto const target = to + "/" + QDir(from).relativeFilePath(entry);
        if (!(entries.fileInfo().isDir() ? QDir().mkpath(target) : QFile::copy(entry, target)))
            return false;
    }
    return true;
}

// Folders as they were, to put back for another run of a scenario.
class FolderSnapshot {
public:
    explicit FolderSnapshot(QStringList folders)
        : folders_(std::move(folders))
    {
        for (int i = 0; i < folders_.size(); ++i)
            EXPECT_TRUE(copy_tree(folders_[i], kept_.filePath(QString::number(i))));
    }

    void restore() const
    {
        for (int i = 0; i < folders_.size(); ++i) {
            QDir(folders_[i]).removeRecursively();
            EXPECT_TRUE(copy_tree(kept_.filePath(QString::number(i)), folders_[i]));
        }
    }

private:
    QStringList folders_;
    QTemporaryDir kept_;
};

// --- What the next start finds -----------------------------------------------------------------------------

QJsonDocument strictly_parsed(QString const& path)
{
    QJsonParseError error{};
    auto const document = QJsonDocument::fromJson(read_all(path), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError)
        << path.toStdString() << ": " << error.errorString().toStdString();
    return document;
}

// The copies every manifest entry names.
QStringList listed_copies(QJsonObject const& manifest)
{
    QStringList copies;
    for (auto const& entries : manifest)
        for (auto const& entry : entries.toArray())
            copies << entry.toObject().value("firmwareMd5Checksum").toString();
    return copies;
}

// One moment to kill the child at, judged on a scene drawn from its open files.
template <typename Scene> struct Moment {
    char const* name;
    std::function<bool(Scene const&)> reached;
};

template <typename Scene> void PrintTo(Moment<Scene> const& moment, std::ostream* out)
{
    *out << moment.name;
}

auto const moment_name = [](auto const& info) {
    return std::string(info.param.name);
};

class CrashedProcess : public StartupProcess {
protected:
    QString catalogPath(QString const& relative = {}) const
    {
        return dataPath("catalog") + (relative.isEmpty() ? "" : "/" + relative);
    }

    // Starts the driver in `mode` and kills it once `waitForTheMoment`, given its process id, returns. A
    // moment missed is waited for again in a new run, from the data and settings as they were: on a busy
    // machine a short moment goes by unseen in about one run of three, and a missed run costs a second or
    // two.
    void killAt(QString const& mode, std::function<Sighting(qint64 pid)> const& waitForTheMoment)
    {
        constexpr int RUNS = 10;
        FolderSnapshot const before({path("data"), path("config")});
        auto seen = Sighting::MISSED;
        int runs = 0;
        for (; runs < RUNS && seen == Sighting::MISSED; ++runs) {
            if (runs > 0) {
                std::cerr << "The moment went by unseen in run " << runs << "; running the scenario again\n";
                before.restore();
            }
            QProcess process;
            start(process, mode);
            ASSERT_TRUE(process.waitForStarted(RUN_LIMIT_MS));
            seen = waitForTheMoment(process.processId());
            ASSERT_EQ(process.state(), QProcess::Running) << process.readAll().toStdString();
            process.kill();
            ASSERT_TRUE(process.waitForFinished(RUN_LIMIT_MS));
        }
        ASSERT_EQ(seen, Sighting::SEEN) << "the moment never came in " << runs << " runs";

        EXPECT_FALSE(setting("clean_shutdown").toBool());
        killedLog = read_all(setting("last_log_file_path").toString());
        EXPECT_TRUE(killedLog.contains("I - Corvane Update Utility 3.44.2 starting"))
            << killedLog.toStdString();
    }

    void killWhen(QString const& mode, Judge const& reached, Judge const& past = {})
    {
        auto const below = QDir(root.path()).canonicalPath().toLocal8Bit();
        killAt(mode, [&](qint64 pid) { return stop_when(pid, below, reached, past, RUN_LIMIT_MS); });
    }

    // The next start runs to its end and keeps the killed run's log as the crash log.
    void startAgain()
    {
        auto const next = run("close");
        ASSERT_EQ(next.exitCode, 0) << next.output.toStdString();
        EXPECT_EQ(read_all(dataPath("last_crash.log")), killedLog);
    }

    // Every file of the catalog is the manifest or a whole copy under its content's digest, and the
    // manifest parses and names only copies that are there.
    void expectAWholeCatalog()
    {
        auto const manifest = strictly_parsed(catalogPath("firmware_file_catalog.json"));
        ASSERT_TRUE(manifest.isObject());
        auto const copies = catalogCopies();
        for (auto const& name : copies)
            EXPECT_EQ(md5_name(read_all(catalogPath(name))), name)
                << "not a whole copy: " << name.toStdString();
        for (auto const& listed : listed_copies(manifest.object()))
            EXPECT_TRUE(copies.contains(listed)) << listed.toStdString();
    }

    // Every file of the catalog folder but the manifest.
    QStringList catalogCopies() const
    {
        auto copies = QDir(catalogPath()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        copies.removeAll("firmware_file_catalog.json");
        return copies;
    }

    QStringList manifestCopies() const
    {
        return listed_copies(strictly_parsed(catalogPath("firmware_file_catalog.json")).object());
    }

    QByteArray killedLog;
};

// --- The log of a run that ends early, and requests to end ------------------------------------------------

constexpr char STARTING[] = "I - Corvane Update Utility 3.44.2 starting";

// A log file of the child is open and holds the text.
bool log_holds(std::vector<OpenFile> const& files, char const* text)
{
    return std::any_of(files.begin(), files.end(), [text](OpenFile const& file) {
        return is_log(file) && read_all(file.path).contains(text);
    });
}

// The settings' lock, held by the test for this long, holds back the child's first write of its settings:
// a log begun before that write, which a run killed then would lose, is seen and killed with it.
constexpr int SETTINGS_HELD_MS = 2000;

TEST_F(CrashedProcess, KilledAsItsLogBeginsItLeavesThatLogAsTheCrashLog)
{
    ASSERT_EQ(run("close").exitCode, 0);
    QLockFile settingsLock(settingsPath() + ".lock");
    ASSERT_TRUE(settingsLock.tryLock());
    QTimer release;
    release.setSingleShot(true);
    QObject::connect(&release, &QTimer::timeout, [&settingsLock] { settingsLock.unlock(); });
    release.start(SETTINGS_HELD_MS);

    killWhen("idle", [](std::vector<OpenFile> const& files) { return log_holds(files, STARTING); });

    startAgain();
    EXPECT_EQ(setting("log_file_number").toInt(), 2) << "the next run takes the next log file";
}

struct EndRequest {
    char const* name;
    int signal;
    // Asked while start-up runs, before the event loop, or once the program sits idle.
    char const* seenInTheLog;
};

void PrintTo(EndRequest const& request, std::ostream* out)
{
    *out << request.name;
}

class AskedToEnd : public CrashedProcess, public ::testing::WithParamInterface<EndRequest> {};

TEST_P(AskedToEnd, ShutsDownCleanlyAndLeavesNoCrashLog)
{
    auto const& request = GetParam();
    QProcess process;
    start(process, "idle");
    ASSERT_TRUE(process.waitForStarted(RUN_LIMIT_MS));
    auto const pid = static_cast<pid_t>(process.processId());
    auto const below = QDir(root.path()).canonicalPath().toLocal8Bit();
    ASSERT_EQ(stop_when(
                  pid, below,
                  [&](std::vector<OpenFile> const& files) { return log_holds(files, request.seenInTheLog); },
                  {}, RUN_LIMIT_MS),
              Sighting::SEEN);
    ::kill(pid, request.signal);
    ::kill(pid, SIGCONT);
    ASSERT_TRUE(process.waitForFinished(RUN_LIMIT_MS));

    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(setting("clean_shutdown").toBool());
    auto const log = read_all(setting("last_log_file_path").toString());
    auto const signalName = QByteArray(request.name).split('_').first();
    EXPECT_TRUE(log.contains("I - Asked to end by " + signalName)) << log.toStdString();
    EXPECT_TRUE(log.contains("I - Shutting down with exit code 0")) << log.toStdString();

    ASSERT_EQ(run("close").exitCode, 0);
    EXPECT_FALSE(QFile::exists(dataPath("last_crash.log")));
}

constexpr char IDLE[] = "I - Entering state Searching For Detector";

INSTANTIATE_TEST_SUITE_P(BySignal, AskedToEnd,
                         ::testing::Values(EndRequest{"SIGTERM_DuringStartUp", SIGTERM, STARTING},
                                           EndRequest{"SIGTERM_WhileIdle", SIGTERM, IDLE},
                                           EndRequest{"SIGINT_WhileIdle", SIGINT, IDLE},
                                           EndRequest{"SIGHUP_WhileIdle", SIGHUP, IDLE}),
                         moment_name);

// --- Catalog intake ----------------------------------------------------------------------------------------

QByteArray const& large_container()
{
    static QByteArray const container = [] {
        firmware_test::SinglePellamFirmware firmware;
        firmware.graphicsImage = firmware_test::image(8 << 20, 4);
        return firmware.builder(firmware_test::KeySet::PRODUCTION).build();
    }();
    return container;
}

// Where the intake of the container stands: the catalog copies it while the parsers check it, then puts the
// copy in place and writes the manifest.
struct Intake {
    std::vector<OpenFile> const& files;
    QString container;
    qint64 size;
    QString catalog;
    // The copy's final path.
    QString copy;

    bool reading() const { return is_open(files, container); }
    // The parsers read the container; the catalog, once it has the copy, opens it without reading.
    bool checking() const
    {
        return std::any_of(files.begin(), files.end(), [this](OpenFile const& file) {
            return file.path == container && !file.writable && file.position > 0;
        });
    }
    bool copyInPlace() const { return QFileInfo::exists(copy); }
    bool manifestNamesTheCopy() const
    {
        return copyInPlace() && read_all(catalog + "/firmware_file_catalog.json")
                                    .contains(QFileInfo(copy).fileName().toLatin1());
    }
    bool manifestBeingWritten() const { return copyInPlace() && written_in(files, catalog); }
    // The part of the copy written so far, wherever it is written; nothing, which compares below any size,
    // when no copy is being written.
    std::optional<qint64> copying() const
    {
        auto const file = written_in(files, catalog);
        return file && !manifestBeingWritten() ? std::optional(file->size) : std::nullopt;
    }
};

class KilledDuringIntake : public CrashedProcess, public ::testing::WithParamInterface<Moment<Intake>> {};

TEST_P(KilledDuringIntake, LeavesNoPartOfTheContainerInTheCatalog)
{
    ASSERT_EQ(run("close").exitCode, 0);
    auto const before = catalogCopies();
    ASSERT_FALSE(before.isEmpty()) << "the carried firmware is in the catalog";

    auto const& container = large_container();
    auto const containerPath = path("bundle/Resources/firmware/large_firmware.bin");
    write_file(containerPath, container);
    auto const catalog = QDir(catalogPath()).canonicalPath();
    auto const copy = catalog + "/" + md5_name(container);
    bool copyInPlaceAtTheKill = false;
    auto const judge = [&](auto const& judgement) {
        return [&, judgement](std::vector<OpenFile> const& files) {
            Intake const intake{files, containerPath, container.size(), catalog, copy};
            copyInPlaceAtTheKill = intake.copyInPlace();
            return judgement(intake);
        };
    };
    // Every moment of the intake is gone by once the manifest names the copy.
    killWhen("idle", judge(GetParam().reached),
             judge([](Intake const& intake) { return intake.manifestNamesTheCopy(); }));

    expectAWholeCatalog();
    EXPECT_EQ(QFileInfo::exists(copy), copyInPlaceAtTheKill);
    auto others = catalogCopies();
    others.removeAll(md5_name(container));
    EXPECT_EQ(others, before);
    EXPECT_FALSE(manifestCopies().contains(md5_name(container)));

    startAgain();
    expectAWholeCatalog();
    EXPECT_TRUE(manifestCopies().contains(md5_name(container))) << "the next start takes it in whole";
}

INSTANTIATE_TEST_SUITE_P(AtEachStep, KilledDuringIntake,
                         ::testing::Values(Moment<Intake>{"AQuarterIntoTheCopy",
                                                          [](Intake const& intake) {
                                                              return intake.reading() &&
                                                                     intake.copying() >= intake.size / 4;
                                                          }},
                                           Moment<Intake>{"ThreeQuartersIntoTheCopy",
                                                          [](Intake const& intake) {
                                                              return intake.reading() &&
                                                                     intake.copying() >= intake.size * 3 / 4;
                                                          }},
                                           Moment<Intake>{"WithTheCopyWrittenWhileTheContainerIsChecked",
                                                          [](Intake const& intake) {
                                                              return intake.copying() == intake.size &&
                                                                     !intake.copyInPlace() &&
                                                                     intake.checking();
                                                          }},
                                           Moment<Intake>{"WithTheCopyWrittenAsItIsPutInPlace",
                                                          [](Intake const& intake) {
                                                              return intake.copying() == intake.size &&
                                                                     !intake.copyInPlace() &&
                                                                     intake.reading() && !intake.checking();
                                                          }},
                                           Moment<Intake>{"WhileTheManifestIsWritten",
                                                          [](Intake const& intake) {
                                                              return intake.manifestBeingWritten() &&
                                                                     !intake.manifestNamesTheCopy();
                                                          }}),
                         moment_name);

// --- The detector record file ------------------------------------------------------------------------------

constexpr int SEEDED_DETECTORS = 30000;

QJsonArray seeded_records()
{
    QJsonArray records;
    for (int i = 0; i < SEEDED_DETECTORS; ++i)
        records.append(QJsonObject{{"detectorType", "Ombrel"},
                                   {"serialNumber", QStringLiteral("SEED-%1").arg(i)},
                                   {"userVerificationCode", QString::number(i)}});
    return records;
}

// Where a write of the record file stands.
struct RecordWrite {
    std::vector<OpenFile> const& files;
    QString record;
    QString data;

    bool reading() const { return is_open(files, record) && !written_in(files, data); }
    // The part written so far; nothing, which compares below any size, when no write is going on.
    std::optional<qint64> writing() const
    {
        auto const file = written_in(files, data);
        return file ? std::optional(file->size) : std::nullopt;
    }
};

class KilledDuringARecordWrite : public CrashedProcess,
                                 public ::testing::WithParamInterface<Moment<RecordWrite>> {};

TEST_P(KilledDuringARecordWrite, LeavesTheLastWholeRecordFile)
{
    auto const recordPath = dataPath("ombrel_index.json");
    auto const seeded = seeded_records();
    write_file(recordPath, QJsonDocument(seeded).toJson());
    auto const data = QDir(dataPath()).canonicalPath();
    killWhen("record-file", [&](std::vector<OpenFile> const& files) {
        return GetParam().reached(RecordWrite{files, data + "/ombrel_index.json", data});
    });

    // The seeded detectors, then those the killed run recorded, each write whole.
    auto const records = strictly_parsed(recordPath).array();
    ASSERT_GE(records.size(), SEEDED_DETECTORS);
    EXPECT_EQ(records.toVariantList().mid(0, SEEDED_DETECTORS), seeded.toVariantList());
    for (qsizetype i = SEEDED_DETECTORS; i < records.size(); ++i)
        EXPECT_EQ(records[i].toObject().value("serialNumber").toString(),
                  QStringLiteral("DRV-%1").arg(i - SEEDED_DETECTORS));
    auto const logged = killedLog.count("driver: recorded DRV-");
    auto const written = records.size() - SEEDED_DETECTORS;
    EXPECT_TRUE(written == logged || written == logged + 1) << written << " written, " << logged << " logged";

    startAgain();
    auto const left = QDir(dataPath()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    EXPECT_EQ(left.filter(QRegularExpression("^(?!log_\\d$|last_crash\\.log$|ombrel_index\\.json$)")),
              QStringList())
        << "nothing but the logs and the record file";
}

INSTANTIATE_TEST_SUITE_P(AtEachStep, KilledDuringARecordWrite,
                         ::testing::Values(Moment<RecordWrite>{"WhileReadingTheRecords",
                                                               [](RecordWrite const& write) {
                                                                   return write.reading();
                                                               }},
                                           Moment<RecordWrite>{"AsTheWriteBegins",
                                                               [](RecordWrite const& write) {
                                                                   return write.writing() == 0;
                                                               }},
                                           Moment<RecordWrite>{"WithTheRecordsWrittenButNotInPlace",
                                                               [](RecordWrite const& write) {
                                                                   return write.writing() > 0;
                                                               }}),
                         moment_name);

// --- A download from the update service --------------------------------------------------------------------

// Three segments of the service.
QByteArray const& served_container()
{
    static QByteArray const container = [] {
        firmware_test::SinglePellamFirmware firmware;
        firmware.controlPodImage = firmware_test::image(2000000, 5);
        return firmware.builder(firmware_test::KeySet::PRODUCTION).build();
    }();
    return container;
}

// The driver downloads into the bundle's firmware folder, which the next start takes firmware from.
class DownloadingProcess : public CrashedProcess {
protected:
    DownloadingProcess()
        : service(QStringLiteral("PELLAM1"), served_container())
    {
    }

    void SetUp() override
    {
        CrashedProcess::SetUp();
        setSetting("update_server", service.baseUrl().toString());
    }

    QString firmwareFolder() const { return path("bundle/Resources/firmware"); }

    cvu::test::FakeUpdateService service;
};

TEST_F(DownloadingProcess, TakesInTheWholeDownloadAtTheNextStart)
{
    ASSERT_EQ(service.totalSegments(), 3);
    auto const downloaded = run("download");
    ASSERT_EQ(downloaded.exitCode, 0) << downloaded.output.toStdString();
    EXPECT_TRUE(downloaded.output.contains("driver: download finished true"))
        << downloaded.output.toStdString();
    EXPECT_EQ(read_all(firmwareFolder() + "/downloaded.cvb"), served_container());

    ASSERT_EQ(run("close").exitCode, 0);
    expectAWholeCatalog();
    EXPECT_TRUE(manifestCopies().contains(md5_name(served_container())));
}

class KilledDuringADownload : public DownloadingProcess, public ::testing::WithParamInterface<int> {};

// The service holds one segment back, and the run is killed while it waits for it with the segments
// before it written.
TEST_P(KilledDuringADownload, LeavesNothingThatPassesForFirmware)
{
    auto const isWithheld = [segment = QString::number(GetParam())](QUrl const& url) {
        return url.path() == "/detcode" && QUrlQuery(url).queryItemValue("segnum") == segment;
    };
    service.override = [&](QUrl const& url) -> std::optional<cvu::test::HttpReply> {
        if (isWithheld(url))
            return cvu::test::HttpReply{200, {}, cvu::test::HttpReply::Body::NONE};
        return std::nullopt;
    };
    killAt("download", [&](qint64) {
        auto const& requests = service.server.requests();
        return QTest::qWaitFor([&] { return std::any_of(requests.begin(), requests.end(), isWithheld); },
                               RUN_LIMIT_MS)
                   ? Sighting::SEEN
                   : Sighting::NOT_SEEN;
    });

    EXPECT_EQ(QDir(firmwareFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
    startAgain();
    expectAWholeCatalog();
    EXPECT_EQ(catalogCopies(), QStringList{md5_name(read_all(QStringLiteral(CVU_CARRIED_FIRMWARE)))})
        << "the carried firmware alone";
}

INSTANTIATE_TEST_SUITE_P(AtEachSegment, KilledDuringADownload, ::testing::Values(1, 2, 3),
                         [](auto const& info) { return "Segment" + std::to_string(info.param); });

} // namespace
