/*
 * Runs one file transfer as a chain of events on the pump: start() sets the run's counters,
 * connects and asks the product type, and the answer picks the first event. work() turns each
 * event into one asynchronous request or file, whose callback posts the next event, so no step
 * waits inside another. files_ is used up from the front as the run advances, while the byte
 * counters turn each file's percentage into one for the run. Each reset is followed by a search
 * for the pod, and what that search finds decides whether to go on, ask again or fail.
 */
#include "fwup/install/rxa_bootloader_file_putter.h"

#include <QDebug>
#include <QFile>

#include <algorithm>
#include <utility>

namespace fwup {

namespace {

constexpr char WHERE[] = "The control pod's file transfer";

QString file_name(cvsw::corvane::FileId id)
{
    return QStringLiteral("file %1").arg(id);
}

} // namespace

// The FilePutWorker base is constructed before the members, so centre() can already be called in
// their initialisers.
RxaBootloaderFilePutter::RxaBootloaderFilePutter(cvsw::vorlat::ProductTypeId bootloaderProductType,
                                                 cvsw::vorlat::ProductTypeId applicationProductType,
                                                 std::uint64_t chunkFirstTimeoutMs, Timing timing)
    : FilePutWorker(WHERE, PUMP_INTERVAL_MS,
                    {CHUNK_SIZE, CHUNK_ATTEMPTS, chunkFirstTimeoutMs, CHUNK_RESEND_TIMEOUT_MS}, timing.login)
    , bootloaderProductType_(bootloaderProductType)
    , applicationProductType_(applicationProductType)
    , applicationStartWaitMs_(timing.applicationStartWaitMs)
    , offsetGetter_(centre())
    , productTypeGetter_(centre(), PRODUCT_TYPE_ATTEMPTS, PRODUCT_TYPE_FIRST_TIMEOUT_MS,
                         PRODUCT_TYPE_RESEND_TIMEOUT_MS)
    , resetToBootloaderRequester_(centre())
    , resetToApplicationRequester_(centre())
{
}

void RxaBootloaderFilePutter::start(std::shared_ptr<IComponentRelocator>&& relocator, FileList files,
                                    QString const& systemSerial, QString const& location,
                                    std::function<void(QString const&)> const& onDone,
                                    std::function<void(Percent)> const& onProgress,
                                    std::function<void()> const& onFailure, bool resetToApplicationAfter)
{
    // Checked before the run begins, so that a throw leaves no run half started.
    require_callbacks(HANDLER_FUNCTOR_CAN_NOT_BE_NULL, onDone, onProgress, onFailure);
    // Has to come before any member is written: a refused start must leave the files and counters
    // of the run in progress alone.
    if (!beginRun(onFailure))
        return;
    bootloaderResetRepeatsLeft_ = RESET_REPEATS;
    applicationResetRepeatsLeft_ = RESET_REPEATS;
    bytesOfCompleteFiles_ = 0;
    totalBytes_ = 0;
    files_ = std::move(files);
    for (auto const& [id, path] : files_) {
        offsetChecks_.push_back(id);
        // The sum is the divisor in reportProgress, so it must cover the whole list before the
        // first file goes out.
        totalBytes_ += static_cast<std::uint64_t>(QFile(path).size());
    }
    // Captured by value in the event handler, since the caller's references may be gone by the
    // time the events arrive.
    Run const run{onProgress, systemSerial, location, resetToApplicationAfter};
    if (!connectRun(std::move(relocator), location, onDone, onFailure,
                    [this, run](int event) { work(event, run); }))
        return;
    productTypeGetter_.start(pump_.forThisRun([this](cvsw::vorlat::ProductTypeId const& productType) {
        if (productType == bootloaderProductType_) {
            pump_.post(LOG_IN_TO_BOOTLOADER);
        } else if (productType == applicationProductType_) {
            pump_.post(LOG_IN_TO_APPLICATION);
        } else {
            invalidProductType(productType);
            pump_.post(FAIL);
        }
    }),
                             failing("the control pod did not tell its product type"));
}

// An application pod with two files that is to be restarted afterwards goes through events 1, 3,
// 4, 6, 7, 7, 7, 8, 5: the third 7 finds the list empty and moves on to the reset.
void RxaBootloaderFilePutter::work(int event, Run const& run)
{
    switch (event) {
    case LOG_IN_TO_BOOTLOADER:
        logIn(bootloaderProductType_, CHECK_NEXT_OFFSET);
        break;
    case LOG_IN_TO_APPLICATION:
        logIn(applicationProductType_, RESET_TO_BOOTLOADER);
        break;
    case CHECK_NEXT_OFFSET:
        if (offsetChecks_.empty()) {
            pump_.post(PUT_NEXT_FILE);
            break;
        }
        // One file is asked about per pass, and an offset of 0 comes back here for the next. Any
        // other offset ends the checks, because the way through the reset leads from the login
        // straight to PUT_NEXT_FILE.
        offsetGetter_.start(pump_.forThisRun([this](unsigned const& offset) {
            // A partial transfer pending: restart the bootloader so that every file
            // goes from its beginning.
            pump_.post(offset == 0 ? CHECK_NEXT_OFFSET : RESET_TO_BOOTLOADER);
        }),
                            failing(QStringLiteral("the control pod did not tell how much of %1 it holds")
                                        .arg(file_name(offsetChecks_.front()))),
                            offsetChecks_.front());
        // Popped after the call, which still reads the front for the file's id and for the failure
        // text.
        offsetChecks_.pop_front();
        break;
    case RESET_TO_BOOTLOADER:
        // A request that timed out also leads to the search, so RELOCATE_BOOTLOADER must not take
        // the restart for granted.
        resetToBootloaderRequester_.start(pump_.poster(RELOCATE_BOOTLOADER),
                                          failing("the control pod refused the reset into its bootloader"));
        break;
    case RELOCATE_BOOTLOADER:
        relocate(run, false);
        break;
    case RELOCATE_APPLICATION:
        relocate(run, true);
        break;
    case LOG_IN_AFTER_RELOCATION:
        logIn(bootloaderProductType_, PUT_NEXT_FILE);
        break;
    case PUT_NEXT_FILE:
        if (files_.empty())
            pump_.post(run.resetToApplicationAfter ? RESET_TO_APPLICATION : DONE);
        else
            putNextFile(run);
        break;
    case RESET_TO_APPLICATION:
        // Unlike the other reset, this one waits before the search. With the defaults, an
        // unanswered request takes 1000 ms to time out and 5000 ms more pass, so the search starts
        // about 6 seconds after the request.
        resetToApplicationRequester_.start(
            pump_.forThisRun([this] { pump_.postLater(applicationStartWaitMs_, RELOCATE_APPLICATION); }),
            failing("the control pod refused the reset into its application"));
        break;
    default:
        break;
    }
}

// Both searches start from the run's first location and judge the reset by the product type the
// pod reports when found, not by whether the request was answered.
void RxaBootloaderFilePutter::relocate(Run const& run, bool application)
{
    relocateUnit(
        run.startLocation, run.systemSerial,
        [this, application](cvsw::vorlat::ProductTypeId productType, QString const& location,
                            bool restarted) {
            if (!application) {
                // The product type is tested first because resetUnheard uses up a repeat and logs
                // a warning, which must not happen for a pod that did reach its bootloader.
                auto const next =
                    productType == applicationProductType_ &&
                            resetUnheard(resetToBootloaderRequester_, bootloaderResetRepeatsLeft_, restarted)
                        ? LOG_IN_TO_APPLICATION
                        : LOG_IN_AFTER_RELOCATION;
                // The link is opened at the location just found before the next login is posted;
                // if it can't be opened, the run fails here.
                pump_.post(connectTo(location) ? next : FAIL);
                return;
            }
            // Finding the application is enough for success, even when the reset request itself
            // timed out.
            if (productType == applicationProductType_) {
                doneAt(location);
                return;
            }
            // The repeat goes by way of the login to PUT_NEXT_FILE. files_ is empty by then, so no
            // file is sent twice and the reset is requested again.
            if (productType == bootloaderProductType_ &&
                resetUnheard(resetToApplicationRequester_, applicationResetRepeatsLeft_, restarted)) {
                // Logged in again, the pod is asked to start its application once more.
                pump_.post(connectTo(location) ? LOG_IN_AFTER_RELOCATION : FAIL);
                return;
            }
            if (productType == bootloaderProductType_)
                run_.noteFailure(QStringLiteral(
                    "the control pod came back in its bootloader after the reset into its application"));
            else
                invalidProductType(productType);
            pump_.post(FAIL);
        },
        application ? "the control pod was not found again after the reset into its application"
                    : "the control pod was not found again after the reset into its bootloader");
}

// Each true uses up one repeat, so call it only when the reset will really be asked for again.
// With RESET_REPEATS at 2, a reset is requested at most three times in a run.
template <typename Requester>
bool RxaBootloaderFilePutter::resetUnheard(Requester const& requester, unsigned& repeatsLeft, bool restarted)
{
    // A reset request that timed out may never have arrived: the pod is still where it was, so it is
    // asked again, as a lost chunk is sent again. A pod seen to restart got it, and a new image that does
    // not start is not mended by restarting it once more.
    if (requester.wasAnswered() || restarted || repeatsLeft == 0)
        return false;
    --repeatsLeft;
    qWarning() << "The control pod did not restart after a reset request it did not answer: asking again";
    return true;
}

void RxaBootloaderFilePutter::putNextFile(Run const& run)
{
    // Not a structured binding: clang 14, which builds the fuzz targets, cannot capture one.
    auto const id = files_.front().first;
    // Id and path are copies, because pop_front destroys the entry they come from.
    auto const path = files_.front().second;
    files_.pop_front();
    auto const size = static_cast<std::uint64_t>(QFile(path).size());
    putFile(
        path, id,
        [this, path] {
            // Added before the next event is posted, so the next file's progress starts from the
            // full size of this one.
            bytesOfCompleteFiles_ += static_cast<std::uint64_t>(QFile(path).size());
            pump_.post(PUT_NEXT_FILE);
        },
        [this, run, size](Percent percent) { reportProgress(run, percent, size); });
}

void RxaBootloaderFilePutter::reportProgress(Run const& run, Percent filePercent, std::uint64_t fileSize)
{
    if (totalBytes_ == 0) {
        // Only a file that grew after the start reports with nothing to send; the run cannot be measured.
        qWarning() << "totalBytesOfAllFilesToBeSent cannot be zero ";
        run_.noteFailure(QStringLiteral("the files to put are empty"));
        pump_.post(FAIL);
        return;
    }
    // With files of 1000 and 3000 bytes, the second at 50 percent gives 1500 + 1000 = 2500 of 4000
    // bytes, or 62.5, which is reported as 62.
    auto const bytesSent = static_cast<std::uint64_t>(float(filePercent.value()) / 100.0f * float(fileSize)) +
                           bytesOfCompleteFiles_;
    // A file that grew after the start can push the bytes past the total; the cap keeps the value
    // within 100 and within the unsigned char.
    auto const percent = std::min(100.0f, float(bytesSent) / float(totalBytes_) * 100.0f);
    run.onProgress(Percent(static_cast<unsigned char>(percent)));
}

// Notes the reason but doesn't end the run: the caller has to post FAIL itself.
void RxaBootloaderFilePutter::invalidProductType(cvsw::vorlat::ProductTypeId productType)
{
    qDebug() << "Invalid product type reported" << cvsw::vorlat::to_cstr(productType);
    run_.noteFailure(QStringLiteral("the control pod reported the product type %1")
                         .arg(cvsw::vorlat::to_cstr(productType)));
}

} // namespace fwup
