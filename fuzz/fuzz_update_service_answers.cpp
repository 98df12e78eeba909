// The update service's answers, played by a real local HTTP server: the latest-version query ("/update")
// and every segment ("/detcode") are answered from the input, which is
//   one byte of reply forms (bits 0-1 and 2-3: how each body is sent, bits 4 and 5: a server error for it),
//   the length of the "/update" body (two bytes, big-endian), that body, and the "/detcode" body.
// The locator's search and the download it offers must end, and a download that fails must leave no file.
#include "fuzz/fuzz_support.h"
#include "fwup/identification/pellam_system_identity.h"
#include "fwup/remote/hub2_update_server_downloader.h"
#include "fwup/remote/hub2_update_server_firmware_locator.h"
#include "tests/support/local_http_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

namespace {

using cvu::test::HttpReply;

// Far beyond what a local answer takes; a search or download still open then never ends.
constexpr int LONGEST_WAIT_MS = 60000;

struct Service {
    QTemporaryDir folder;
    QString targetPath = folder.filePath(QStringLiteral("download"));
    fwup::PellamSystemIdentity detector{std::nullopt, {}, fwup::DetectorType::PELLAM_MODEL_1};
};

Service& service()
{
    static int argc = 1;
    static char name[] = "fuzz_update_service_answers";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    static Service instance;
    return instance;
}

HttpReply reply(std::uint8_t forms, int shift, int errorBit, QByteArray body)
{
    // The server's forms that end by themselves; one that never answers would only wait out the time-out.
    constexpr HttpReply::Body BODIES[] = {HttpReply::Body::SIZED, HttpReply::Body::UNSIZED,
                                          HttpReply::Body::CUT_SHORT, HttpReply::Body::SIZED};
    return {(forms >> errorBit & 1) ? 500 : 200, std::move(body), BODIES[forms >> shift & 3]};
}

// Runs the event loop until `signal` of `sender` comes; a wait that runs out is a hang.
template <typename Sender, typename Signal> void wait_for(Sender* sender, Signal signal)
{
    QEventLoop loop;
    bool arrived = false;
    QObject::connect(sender, signal, &loop, [&] {
        arrived = true;
        loop.quit();
    });
    // A timer of its own: a single shot's timer would outlive the input.
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(LONGEST_WAIT_MS);
    loop.exec();
    if (!arrived)
        std::abort();
}

// Searches with the locator and fetches what it offers, each answered as `answer` says.
void search_and_download(cvu::test::LocalHttpServer::Handler answer)
{
    auto& s = service();
    cvu::test::LocalHttpServer server(std::move(answer));
    fwup::Hub2UpdateServerFirmwareLocator locator(fwup::DetectorType::PELLAM_MODEL_1,
                                                  QStringLiteral("Pellam"), server.baseUrl());
    if (!locator.startSearchForLatestVersion(s.detector))
        std::abort();
    wait_for(&locator, &fwup::RemoteFirmwareLocator::searchFinished);
    auto const downloader = locator.latestVersionDownloader();
    if (!downloader)
        return;
    QFile::remove(s.targetPath);
    downloader->targetPath = s.targetPath;
    bool succeeded = false;
    QObject::connect(downloader.get(), &fwup::FirmwareDownloader::finished,
                     [&](bool success) { succeeded = success; });
    downloader->startDownloadImpl();
    wait_for(downloader.get(), &fwup::FirmwareDownloader::finished);
    if (QFile::exists(s.targetPath) != succeeded)
        std::abort();
}

// The threads of the process; the network access managers each run one, which ends a moment after its
// manager is gone.
qsizetype running_threads()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

// Frees what the input left behind before the next input begins: what was let go of outside any event loop,
// which Qt deletes only once a loop runs, and the network threads, which free their objects as they end.
// Left to the next input, they would pass for memory kept between inputs, and libFuzzer would stop looking
// for leaks.
void settle(qsizetype threadsBefore)
{
    constexpr int LONGEST_THREAD_END_MS = 5000;
    QEventLoop loop;
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    loop.exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QDeadlineTimer const deadline(LONGEST_THREAD_END_MS);
    while (running_threads() > threadsBefore) {
        if (deadline.hasExpired())
            std::abort();
        QThread::msleep(1);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    cvu::fuzz::silence_logging();
    service();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size < 3)
        return 0;
    std::uint8_t const forms = data[0];
    auto const updateLength = std::min<std::size_t>(std::size_t{data[1]} << 8 | data[2], size - 3);
    auto const update = reply(forms, 0, 4, cvu::fuzz::bytes_of(data + 3, updateLength));
    auto const segment =
        reply(forms, 2, 5, cvu::fuzz::bytes_of(data + 3 + updateLength, size - 3 - updateLength));
    auto const threadsBefore = running_threads();
    // A server of its own for every input: it keeps the requests it answered.
    search_and_download(
        [&](QUrl const& url) { return url.path() == QLatin1String("/update") ? update : segment; });
    settle(threadsBefore);
    return 0;
}
