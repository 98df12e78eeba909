/*
 * Carries one job on a unit from start to end: beginRun takes the run, connectRun arms the pump
 * and opens the link, and the login, put and relocation steps report back through the pump. The
 * pump hands FAIL and DONE to the two ends and other numbers to the derived worker's handler.
 * beginRun must have succeeded before connectRun, whose link notes its failure in that run.
 */
#include "fwup/install/file_put_worker.h"

#include <utility>

namespace fwup {

FilePutWorker::FilePutWorker(char const* where, int pumpIntervalMs, FilePutChunking chunking,
                             UserLoginTiming login)
    : pump_(pumpIntervalMs, EventPump<int>::Take::EVERY_EVENT)
    , where_(where)
    , loginAgent_(*link_.centre(), login)
    , filePutter_(link_.centre(), chunking.size, chunking.attempts, chunking.firstTimeoutMs,
                  chunking.resendTimeoutMs)
{
}

FilePutWorker::~FilePutWorker()
{
    // A run cut short by destruction has no outcome: neither onDone nor onFailure is called.
    endRun();
}

bool FilePutWorker::beginRun(Failure const& onFailure)
{
    if (!run_.begin(onFailure))
        return false;
    // Events left from an earlier run must not be taken for events of this one.
    pump_.clear();
    return true;
}

bool FilePutWorker::connectRun(std::shared_ptr<IComponentRelocator> relocator, QString const& location,
                               Done const& onDone, Failure const& onFailure, std::function<void(int)> work)
{
    relocator_ = std::move(relocator);
    pump_.arm([this] { link_.process(); },
              [this, onDone, onFailure, work = std::move(work)](int event) {
                  if (event == FAIL)
                      fail(onFailure);
                  else if (event == DONE)
                      finish(onDone);
                  else
                      work(event);
              },
              [this, onFailure] { fail(onFailure); });
    if (connectTo(location))
        return true;
    // The failure has been reported by the time false is returned, so the caller must not report
    // it again.
    fail(onFailure);
    return false;
}

bool FilePutWorker::connectTo(QString const& location)
{
    // Stored before the open is tried, so lastSeenLocation names this place even when the open
    // fails.
    location_ = location;
    return link_.open(location, run_);
}

void FilePutWorker::logIn(cvsw::vorlat::ProductTypeId productType, int next)
{
    loginAgent_.start(productType, pump_.poster(next), failing(QStringLiteral("the operator login failed")));
}

void FilePutWorker::logIn(cvsw::vorlat::ProductTypeId productType, unsigned char productModel, int next)
{
    loginAgent_.start(productType, productModel, pump_.poster(next),
                      failing(QStringLiteral("the operator login failed")));
}

void FilePutWorker::putFile(QString const& path, cvsw::corvane::FileId id, std::function<void()> onPut,
                            std::function<void(Percent)> onProgress)
{
    filePutter_.start(pump_.forThisRun(std::move(onPut)), pump_.forThisRun(std::move(onProgress)),
                      failing(QStringLiteral("the transfer of file %1 failed").arg(id)), path, id);
}

void FilePutWorker::relocateUnit(QString const& startLocation, QString const& systemSerial, Found onFound,
                                 QString const& reason)
{
    // Whether the link broke has to be read while the link is still held. The location is likewise
    // captured before the search overwrites it: a unit held at A and found at A counts as
    // restarted only if the link had broken, one found at B counts either way.
    bool const linkBroke = link_.isLost();
    link_.release();
    relocator_->relocate(
        startLocation, systemSerial,
        pump_.forThisRun([this, linkBroke, before = location_, onFound = std::move(onFound)](
                             cvsw::vorlat::ProductTypeId productType, QString const& location) {
            location_ = location;
            onFound(productType, location, linkBroke || location != before);
        }),
        failing(reason));
}

void FilePutWorker::doneAt(QString const& location)
{
    // finish runs later, from the pump, and reads location_ then, so it has to be set before DONE
    // is posted.
    location_ = location;
    pump_.post(DONE);
}

std::function<void()> FilePutWorker::failing(QString const& reason)
{
    return pump_.failer(run_, FAIL, reason);
}

void FilePutWorker::fail(Failure const& onFailure)
{
    // The reason is noted in run_, so it is logged before endRun closes the run.
    run_.warnFailure(where_);
    endRun();
    tell(where_, onFailure);
}

void FilePutWorker::finish(Done const& onDone)
{
    // The local copy keeps onDone's argument unchanged if the callback starts another run, which
    // overwrites location_.
    auto const location = location_;
    endRun();
    tell(where_, onDone, location);
}

void FilePutWorker::endRun()
{
    // The pump stops first, so that no event of this run is handled once the link and the
    // relocator are gone.
    pump_.stop();
    link_.release();
    relocator_.reset();
    run_.end();
}

} // namespace fwup
