#include "fwup/install/rxa_bootloader_file_putter.h"

#include <QDebug>
#include <QFile>

#include <algorithm>

namespace fwup {

namespace {

constexpr char WHERE[] = "control-pod file put";

} // namespace

RxaBootloaderFilePutter::RxaBootloaderFilePutter(cvsw::vorlat::ProductTypeId bootloaderProductType,
                                                 cvsw::vorlat::ProductTypeId applicationProductType,
                                                 std::uint64_t chunkFirstTimeoutMs, Timing timing)
    : bootloaderProductType_(bootloaderProductType)
    , applicationProductType_(applicationProductType)
    , applicationStartWaitMs_(timing.applicationStartWaitMs)
    , loginAgent_(*link_.centre(), timing.login)
    , offsetGetter_(link_.centre())
    , filePutter_(link_.centre(), CHUNK_SIZE, CHUNK_ATTEMPTS, chunkFirstTimeoutMs, CHUNK_RESEND_TIMEOUT_MS)
    , productTypeGetter_(link_.centre(), PRODUCT_TYPE_ATTEMPTS, PRODUCT_TYPE_FIRST_TIMEOUT_MS,
                         PRODUCT_TYPE_RESEND_TIMEOUT_MS)
    , resetToBootloaderRequester_(link_.centre())
    , resetToApplicationRequester_(link_.centre())
{
}

RxaBootloaderFilePutter::~RxaBootloaderFilePutter()
{
    cleanUp();
}

void RxaBootloaderFilePutter::start(std::shared_ptr<IComponentRelocator>&& relocator, FileList files,
                                    QString const& systemSerial, QString const& location,
                                    std::function<void(QString const&)> const& onDone,
                                    std::function<void(Percent)> const& onProgress,
                                    std::function<void()> const& onFailure, bool resetToApplicationAfter)
{
    require_callbacks(HANDLER_FUNCTOR_CAN_NOT_BE_NULL, onDone, onProgress, onFailure);
    if (!run_.begin(onFailure))
        return;
    pump_.clear();
    relocator_ = std::move(relocator);
    files_ = std::move(files);
    for (auto const& [id, path] : files_) {
        offsetChecks_.push_back(id);
        totalBytes_ += static_cast<std::uint64_t>(QFile(path).size());
    }
    Run const run{onDone, onProgress, onFailure, systemSerial, location, resetToApplicationAfter};
    auto const fail = [this, onFailure] {
        cleanUp();
        tell(WHERE, onFailure);
    };
    pump_.arm([this] { link_.process(); }, [this, run](int event) { work(event, run); }, fail);
    if (!connectTo(location)) {
        fail();
        return;
    }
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
                             pump_.poster(FAIL));
}

bool RxaBootloaderFilePutter::connectTo(QString const& location)
{
    location_ = location;
    if (link_.open(location))
        return true;
    qDebug() << "Failed to establish connection to" << location;
    return false;
}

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
        offsetGetter_.start(pump_.forThisRun([this](unsigned const& offset) {
            // A partial transfer pending: restart the bootloader so that every file
            // goes from its beginning.
            pump_.post(offset == 0 ? CHECK_NEXT_OFFSET : RESET_TO_BOOTLOADER);
        }),
                            pump_.poster(FAIL), offsetChecks_.front());
        offsetChecks_.pop_front();
        break;
    case RESET_TO_BOOTLOADER:
        resetToBootloaderRequester_.start(pump_.poster(RELOCATE_BOOTLOADER), pump_.poster(FAIL));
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
        resetToApplicationRequester_.start(
            pump_.forThisRun([this] { pump_.postLater(applicationStartWaitMs_, RELOCATE_APPLICATION); }),
            pump_.poster(FAIL));
        break;
    case FAIL:
        cleanUp();
        tell(WHERE, run.onFailure);
        break;
    case DONE: {
        auto const location = location_;
        cleanUp();
        tell(WHERE, run.onDone, location);
        break;
    }
    default:
        break;
    }
}

void RxaBootloaderFilePutter::logIn(cvsw::vorlat::ProductTypeId productType, Event next)
{
    loginAgent_.start(productType, pump_.poster(next), pump_.poster(FAIL));
}

void RxaBootloaderFilePutter::relocate(Run const& run, bool application)
{
    link_.release();
    // The pod is looked for by the location and serial the run began with.
    relocator_->relocate(run.startLocation, run.systemSerial,
                         pump_.forThisRun([this, application](cvsw::vorlat::ProductTypeId productType,
                                                              QString const& location) {
                             if (!application) {
                                 pump_.post(connectTo(location) ? LOG_IN_AFTER_RELOCATION : FAIL);
                                 return;
                             }
                             if (productType == applicationProductType_) {
                                 location_ = location;
                                 pump_.post(DONE);
                                 return;
                             }
                             if (productType != bootloaderProductType_)
                                 invalidProductType(productType);
                             pump_.post(FAIL);
                         }),
                         pump_.poster(FAIL));
}

void RxaBootloaderFilePutter::putNextFile(Run const& run)
{
    // Not a structured binding: clang 14, which builds the fuzz targets, cannot capture one.
    auto const id = files_.front().first;
    auto const path = files_.front().second;
    files_.pop_front();
    auto const size = static_cast<std::uint64_t>(QFile(path).size());
    filePutter_.start(
        pump_.forThisRun([this, path] {
            bytesOfCompleteFiles_ += static_cast<std::uint64_t>(QFile(path).size());
            pump_.post(PUT_NEXT_FILE);
        }),
        pump_.forThisRun([this, run, size](Percent percent) { reportProgress(run, percent, size); }),
        pump_.poster(FAIL), path, id);
}

void RxaBootloaderFilePutter::reportProgress(Run const& run, Percent filePercent, std::uint64_t fileSize)
{
    if (totalBytes_ == 0) {
        // Only a file that grew after the start reports with nothing to send; the run cannot be measured.
        qWarning() << "totalBytesOfAllFilesToBeSent cannot be zero ";
        pump_.post(FAIL);
        return;
    }
    auto const bytesSent = static_cast<std::uint64_t>(float(filePercent.value()) / 100.0f * float(fileSize)) +
                           bytesOfCompleteFiles_;
    auto const percent = std::min(100.0f, float(bytesSent) / float(totalBytes_) * 100.0f);
    run.onProgress(Percent(static_cast<unsigned char>(percent)));
}

void RxaBootloaderFilePutter::invalidProductType(cvsw::vorlat::ProductTypeId productType)
{
    qDebug() << "Invalid product type reported" << cvsw::vorlat::to_cstr(productType);
}

void RxaBootloaderFilePutter::cleanUp()
{
    pump_.stop();
    link_.release();
    relocator_.reset();
    bytesOfCompleteFiles_ = 0;
    totalBytes_ = 0;
    run_.end();
}

} // namespace fwup
