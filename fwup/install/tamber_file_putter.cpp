#include "fwup/install/tamber_file_putter.h"

#include <QDebug>

namespace fwup {

namespace {

constexpr char WHERE[] = "The Tamber module's file transfer";

} // namespace

TamberFilePutter::TamberFilePutter(cvsw::vorlat::ProductTypeId productType, unsigned char productModel,
                                   TamberFilePutTiming timing)
    : productType_(productType)
    , productModel_(productModel)
    , timing_(timing)
    , loginAgent_(*link_.centre(), timing.login)
    , filePutter_(link_.centre(), CHUNK_SIZE, CHUNK_ATTEMPTS, CHUNK_TIMEOUT_MS, CHUNK_TIMEOUT_MS)
    , resetRequester_(link_.centre())
{
}

void TamberFilePutter::start(std::shared_ptr<IComponentRelocator> relocator, QString const& cpuAppPath,
                             QString const& cpuNetPath, QString const& systemSerial, QString const& location,
                             std::function<void(QString const&)> const& onDone,
                             Progress const& onCpuAppProgress, Progress const& onCpuNetProgress,
                             Progress const& onFinishingProgress, std::function<void()> const& onFailure)
{
    require_callbacks(HANDLER_FUNCTOR_CAN_NOT_BE_NULL, onDone, onCpuAppProgress, onCpuNetProgress,
                      onFinishingProgress, onFailure);
    if (!run_.begin(onFailure))
        return;
    pump_.clear();
    location_ = location;
    relocator_ = std::move(relocator);
    Run const run{cpuAppPath,       cpuNetPath,       systemSerial,        location, onDone,
                  onCpuAppProgress, onCpuNetProgress, onFinishingProgress, onFailure};
    auto const fail = [this, onFailure] {
        run_.warnFailure(WHERE);
        cleanUp();
        tell(WHERE, onFailure);
    };
    pump_.arm([this] { link_.process(); }, [this, run](int event) { work(event, run); }, fail);
    if (!link_.open(location)) {
        qDebug() << "Failed to establish connection to" << location;
        run_.noteFailure(QStringLiteral("no connection to %1").arg(location));
        fail();
        return;
    }
    loginAgent_.start(productType_, productModel_, pump_.poster(LOGGED_IN),
                      pump_.failer(run_, FAIL, QStringLiteral("the operator login failed")));
}

void TamberFilePutter::work(int event, Run const& run)
{
    switch (event) {
    case LOGGED_IN:
        pump_.post(PUT_CPUAPP);
        break;
    case PUT_CPUAPP:
        put(run.cpuAppPath, cvsw::corvane::file_id::TAMBER_CPUAPP_IMAGE, PUT_CPUNET, run.onCpuAppProgress);
        break;
    case PUT_CPUNET:
        put(run.cpuNetPath, cvsw::corvane::file_id::TAMBER_CPUNET_IMAGE, RESET, run.onCpuNetProgress);
        break;
    case RESET:
        resetRequester_.start(pump_.poster(RESTARTING),
                              pump_.failer(run_, FAIL, QStringLiteral("the module refused the reset")));
        break;
    case RESTARTING:
        // The link stays open and pumped while the module restarts.
        pump_.pace(
            0, RESTART_LAST_PERCENT, timing_.restartStepMs,
            [run](int percent) { run.onFinishingProgress(Percent(static_cast<unsigned char>(percent))); },
            [this] { pump_.post(RELOCATE); });
        break;
    case RELOCATE:
        link_.release();
        relocator_->relocate(
            run.startLocation, run.systemSerial,
            pump_.forThisRun([this](cvsw::vorlat::ProductTypeId, QString const& location) {
                foundLocation_ = location;
                pump_.post(ARRIVED);
            }),
            pump_.failer(run_, FAIL, QStringLiteral("the module was not found again after its reset")));
        break;
    case ARRIVED:
        pump_.pace(
            RESTART_LAST_PERCENT, 100, timing_.arrivalStepMs,
            [run](int percent) { run.onFinishingProgress(Percent(static_cast<unsigned char>(percent))); },
            [this] {
                location_ = foundLocation_;
                pump_.post(DONE);
            });
        break;
    case FAIL:
        run_.warnFailure(WHERE);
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

void TamberFilePutter::put(QString const& path, cvsw::corvane::FileId id, Event next,
                           Progress const& onProgress)
{
    if (path.isEmpty()) {
        pump_.post(next);
        return;
    }
    filePutter_.start(
        pump_.poster(next), pump_.forThisRun([onProgress](Percent percent) { onProgress(percent); }),
        pump_.failer(run_, FAIL, QStringLiteral("the transfer of file %1 failed").arg(id)), path, id);
}

void TamberFilePutter::cleanUp()
{
    pump_.stop();
    link_.release();
    relocator_.reset();
    run_.end();
}

} // namespace fwup
