// The settings file is the user's to edit, and anyone's who can write it: start-up reads from it the key
// material (hex and text), the update service, the language, the log file number, the log of the run
// before and the window geometry. The input is the settings file; the target reads it as start-up does and
// checks, by watching every file the process opens, makes, renames or removes meanwhile, that nothing
// outside the program's own folders (its settings folder and its data folder) is touched, and that a crash
// log, when one is kept, is a copy of one of the program's own log files. "DATA_FOLDER" and "HOME_FOLDER" in
// the input stand for the data folder and the home folder, whose names change from run to run. The data
// folder holds log files 0 to 3 and, as log 4, a link to a file outside it.
#include "cvsw/security/key_material.h"
#include "fuzz/fuzz_support.h"
#include "fwup/app/start_settings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTranslator>
#include <QWidget>

#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Log files of the data folder that are its own; the next number names a link to a file outside it.
constexpr int OWN_LOGS = 4;

// One path the process reached while an input was read, as the file it named in the end; `reading` when it
// was only opened for reading.
struct FileAccess {
    std::string path;
    bool reading = false;
};

class FileAccesses {
public:
    void start()
    {
        std::lock_guard const lock(mutex_);
        paths_.clear();
        watching_ = true;
    }

    std::vector<FileAccess> stop()
    {
        std::lock_guard const lock(mutex_);
        watching_ = false;
        return std::move(paths_);
    }

    bool watching() const { return watching_; }

    void note(std::string path, bool reading = false)
    {
        std::lock_guard const lock(mutex_);
        if (watching_)
            paths_.push_back({std::move(path), reading});
    }

private:
    std::mutex mutex_;
    std::atomic<bool> watching_ = false;
    std::vector<FileAccess> paths_;
};

FileAccesses& accesses()
{
    static FileAccesses instance;
    return instance;
}

std::string link_target(std::string const& link)
{
    char target[PATH_MAX];
    auto const length = ::readlink(link.c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

// A path as the process meant it: relative ones against the folder given, or the working folder.
std::string absolute_path(int folder, char const* path)
{
    if (path == nullptr)
        return "<none>";
    if (path[0] == '/')
        return path;
    auto const base = folder == AT_FDCWD ? link_target("/proc/self/cwd")
                                         : link_target("/proc/self/fd/" + std::to_string(folder));
    return base + '/' + path;
}

// An opened file is noted as the file it is, wherever a link led.
int noted_open(int result, int folder, char const* path, int flags)
{
    if (accesses().watching())
        accesses().note(result >= 0 ? link_target("/proc/self/fd/" + std::to_string(result))
                                    : absolute_path(folder, path),
                        (flags & O_ACCMODE) == O_RDONLY && !(flags & O_CREAT));
    return result;
}

// A descriptor's own path, as a file opened as a temporary one is linked into place, is noted as its file.
void note(int folder, char const* path)
{
    if (!accesses().watching())
        return;
    auto const absolute = absolute_path(folder, path);
    accesses().note(absolute.rfind("/proc/self/fd/", 0) == 0 ? link_target(absolute) : absolute);
}

template <typename Function> Function next(char const* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

mode_t mode_of(int flags, va_list arguments)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(arguments, int))
                                                                 : 0;
}

} // namespace

// The calls that reach files, as the process makes them, for the check above; each goes on to the real one.
extern "C" {

int open(char const* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    auto const mode = mode_of(flags, arguments);
    va_end(arguments);
    static auto const real = next<int (*)(char const*, int, ...)>("open");
    return noted_open(real(path, flags, mode), AT_FDCWD, path, flags);
}

int open64(char const* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    auto const mode = mode_of(flags, arguments);
    va_end(arguments);
    static auto const real = next<int (*)(char const*, int, ...)>("open64");
    return noted_open(real(path, flags, mode), AT_FDCWD, path, flags);
}

int openat(int folder, char const* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    auto const mode = mode_of(flags, arguments);
    va_end(arguments);
    static auto const real = next<int (*)(int, char const*, int, ...)>("openat");
    return noted_open(real(folder, path, flags, mode), folder, path, flags);
}

int openat64(int folder, char const* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    auto const mode = mode_of(flags, arguments);
    va_end(arguments);
    static auto const real = next<int (*)(int, char const*, int, ...)>("openat64");
    return noted_open(real(folder, path, flags, mode), folder, path, flags);
}

int rename(char const* from, char const* to)
{
    note(AT_FDCWD, from);
    note(AT_FDCWD, to);
    static auto const real = next<int (*)(char const*, char const*)>("rename");
    return real(from, to);
}

int renameat(int fromFolder, char const* from, int toFolder, char const* to)
{
    note(fromFolder, from);
    note(toFolder, to);
    static auto const real = next<int (*)(int, char const*, int, char const*)>("renameat");
    return real(fromFolder, from, toFolder, to);
}

int renameat2(int fromFolder, char const* from, int toFolder, char const* to, unsigned int flags)
{
    note(fromFolder, from);
    note(toFolder, to);
    static auto const real = next<int (*)(int, char const*, int, char const*, unsigned int)>("renameat2");
    return real(fromFolder, from, toFolder, to, flags);
}

int link(char const* from, char const* to)
{
    note(AT_FDCWD, from);
    note(AT_FDCWD, to);
    static auto const real = next<int (*)(char const*, char const*)>("link");
    return real(from, to);
}

int linkat(int fromFolder, char const* from, int toFolder, char const* to, int flags)
{
    // A file opened as a temporary one may be linked from its descriptor alone, noted as it opened.
    if (from[0] != '\0')
        note(fromFolder, from);
    note(toFolder, to);
    static auto const real = next<int (*)(int, char const*, int, char const*, int)>("linkat");
    return real(fromFolder, from, toFolder, to, flags);
}

int unlink(char const* path)
{
    note(AT_FDCWD, path);
    static auto const real = next<int (*)(char const*)>("unlink");
    return real(path);
}

int unlinkat(int folder, char const* path, int flags)
{
    note(folder, path);
    static auto const real = next<int (*)(int, char const*, int)>("unlinkat");
    return real(folder, path, flags);
}

int mkdir(char const* path, mode_t mode)
{
    note(AT_FDCWD, path);
    static auto const real = next<int (*)(char const*, mode_t)>("mkdir");
    return real(path, mode);
}

int mkdirat(int folder, char const* path, mode_t mode)
{
    note(folder, path);
    static auto const real = next<int (*)(int, char const*, mode_t)>("mkdirat");
    return real(folder, path, mode);
}

} // extern "C"

namespace {

// A home of its own, with the program's folders in it and a file of someone else's beside them.
struct Home {
    QTemporaryDir root;
    QString settingsFolder;
    QString settingsPath;
    QString dataFolder;
    QString outsideFile;
    QByteArray logContent(int number) const { return "the log of run " + QByteArray::number(number); }
};

Home& home()
{
    static Home* const instance = [] {
        auto* made = new Home;
        auto const root = made->root.path();
        qputenv("HOME", root.toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (root + "/config").toLocal8Bit());
        qputenv("XDG_DATA_HOME", (root + "/data").toLocal8Bit());
        qputenv("XDG_CACHE_HOME", (root + "/cache").toLocal8Bit());
        QDir().mkpath(root + "/runtime");
        QFile::setPermissions(root + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", (root + "/runtime").toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return made;
    }();
    return *instance;
}

QApplication& application()
{
    static int argc = 1;
    static char name[] = "fuzz_start_settings";
    static char* argv[] = {name, nullptr};
    static QApplication* const instance = [] {
        home();
        auto* made = new QApplication(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Corvane Update Utility"));
        QApplication::setOrganizationName(QString::fromLatin1(fwup::SETTINGS_ORGANISATION));
        QSettings::setDefaultFormat(QSettings::NativeFormat);
        auto& h = home();
        h.settingsPath = fwup::open_settings().fileName();
        h.settingsFolder = QFileInfo(h.settingsPath).absolutePath();
        h.dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        h.outsideFile = h.root.filePath("outside/notes.txt");
        QDir().mkpath(h.settingsFolder);
        QDir().mkpath(h.dataFolder);
        QDir().mkpath(QFileInfo(h.outsideFile).absolutePath());
        cvu::fuzz::write_file(h.outsideFile, "someone else's notes");
        return made;
    }();
    return *instance;
}

bool is_inside(std::string const& path, std::string const& folder)
{
    auto const prefix = folder + '/';
    return path.compare(0, prefix.size(), prefix) == 0;
}

bool is_inside(std::string const& path, QString const& folder)
{
    return is_inside(path, QDir::cleanPath(folder).toStdString());
}

// The program's own folders, and what the system tells of itself: the settings' lock file names the boot
// and the machine it was taken on.
bool is_allowed(FileAccess const& access)
{
    auto const& h = home();
    auto const& path = access.path;
    bool const systemIdentity = is_inside(path, std::string("/proc")) ||
                                is_inside(path, std::string("/sys")) || path == "/etc/machine-id" ||
                                path == "/var/lib/dbus/machine-id";
    return is_inside(path, h.settingsFolder) || is_inside(path, h.dataFolder) ||
           (access.reading && systemIdentity);
}

// What start-up reads from the settings, in its order, and the writes it makes.
void read_as_start_up_does(QWidget& window)
{
    auto const& h = home();
    QDir const data(h.dataFolder);
    auto settings = fwup::open_settings();
    fwup::begin_run(settings, data);
    fwup::update_server_url(settings);
    for (auto const& entry : cvsw::security::key_material_table())
        cvsw::security::key_material(entry.id, settings);
    QTranslator translator;
    fwup::switch_language(fwup::choose_language(settings, QLocale().uiLanguages()), translator);
    if (settings.contains(QStringLiteral("window_geometry")))
        window.restoreGeometry(settings.value(QStringLiteral("window_geometry")).toByteArray());
    settings.setValue(QStringLiteral("clean_shutdown"), true);
    settings.setValue(QStringLiteral("window_geometry"), window.saveGeometry());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    cvu::fuzz::silence_logging();
    application();
    // The watch must see a read outside the program's folders, or the target proves nothing.
    accesses().start();
    QFile outside(home().outsideFile);
    bool const opened = outside.open(QIODevice::ReadOnly);
    auto const seen = accesses().stop();
    if (!opened || seen.empty() || is_allowed(seen.front()))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    auto const& h = home();
    auto settingsFile = cvu::fuzz::bytes_of(data, size);
    settingsFile.replace("DATA_FOLDER", h.dataFolder.toUtf8()).replace("HOME_FOLDER", h.root.path().toUtf8());
    cvu::fuzz::write_file(h.settingsPath, settingsFile);
    QDir dataFolder(h.dataFolder);
    dataFolder.removeRecursively();
    QDir().mkpath(h.dataFolder);
    for (int number = 0; number < OWN_LOGS; ++number)
        cvu::fuzz::write_file(dataFolder.filePath(QStringLiteral("log_%1").arg(number)),
                              h.logContent(number));
    QFile::link(h.outsideFile, dataFolder.filePath(QStringLiteral("log_%1").arg(OWN_LOGS)));

    QWidget window;
    accesses().start();
    read_as_start_up_does(window);
    for (auto const& access : accesses().stop())
        if (!is_allowed(access))
            std::abort();

    QFile crashLog(QDir(h.dataFolder).filePath(QStringLiteral("last_crash.log")));
    if (crashLog.open(QIODevice::ReadOnly)) {
        auto const kept = crashLog.readAll();
        bool own = false;
        for (int number = 0; number < OWN_LOGS; ++number)
            own = own || kept == h.logContent(number);
        if (!own)
            std::abort();
    }
    return 0;
}
