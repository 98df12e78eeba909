/*
 * Sends a file chunk by chunk as a small state machine with two drivers. poll(), called while
 * filePutToDevice pumps the connection, makes the state changes, sends the first chunk and asks
 * again when an answer is late. handle() takes the unit's answers, moves offset_ and sends the
 * next chunk straight away. An answer does not change the state itself: it sets finished_ or
 * failed_, and the next poll turns that into COMPLETE or ERROR.
 */
#include "fwup/install/vorlat_device_file_putter.h"

#include "cvsw/vorlat/control/file_transfer_commands.h"
#include "cvsw/vorlat/control_centre.h"
#include "fwup/connection/vorlat_connection.h"
#include "fwup/conversation/blocking_conversation.h"
#include "fwup/conversation/command_message.h"
#include "fwup/worker/state_names.h"
#include "fwup/worker/worker_run.h"

#include <QDebug>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace fwup {

namespace {

using cvsw::vorlat::control::ErrorCode;
using cvsw::vorlat::control::Mode;

constexpr char WHERE[] = "legacy file put";

} // namespace

char const* to_cstr(VorlatDeviceFilePutter::StateId state)
{
    // The names follow the StateId values 0 to 4, so a new state needs its name at the matching
    // position.
    static constexpr char const* NAMES[] = {"IDLE", "ISSUE_FILE_PUT_LPD", "WAIT_FOR_FILE_PUT", "COMPLETE",
                                            "ERROR"};
    return state_name(NAMES, state);
}

VorlatDeviceFilePutter::VorlatDeviceFilePutter(cvsw::corvane::FileId fileId, unsigned long chunkSize,
                                               RetryWaits retryWaitsMs)
    : fileId_(fileId)
    , chunkSize_(chunkSize)
    , retryWaitsMs_(retryWaitsMs)
    , centre_(std::make_shared<cvsw::vorlat::ControlCentre>())
{
    if (chunkSize == 0)
        throw std::invalid_argument("A chunk size of 0 puts nothing");
    handlerToken_ = centre_->setHandler<Command>([this](std::unique_ptr<Command>&& reply) {
        // What fails while an answer is taken ends the put rather than the connection's pump.
        failing_on_exception(
            WHERE, [&] { handle(std::move(reply)); }, [this] { failed_ = true; });
    });
}

VorlatDeviceFilePutter::~VorlatDeviceFilePutter()
{
    // The centre can outlive the putter, since filePutToDevice holds its own reference while it
    // pumps, and the handler captures this.
    centre_->removeHandler(Command::GROUP, Command::ID, handlerToken_);
}

bool VorlatDeviceFilePutter::filePutToDevice(VorlatConnection& connection, QString const& filePath)
{
    // An event processed while a put waits may ask again; a second put would reset the first one's state.
    if (isBusy()) {
        qDebug() << "Attempt to start while busy";
        return false;
    }
    // An earlier put leaves the file open, and QFile must be closed before it takes another name.
    file_.close();
    file_.setFileName(filePath);
    if (!file_.open(QIODevice::ReadOnly)) {
        qWarning() << "Could not open" << filePath << "for reading:" << file_.errorString();
        return false;
    }
    // Offsets travel as 32 bits: a larger file would wrap and overwrite its own beginning.
    if (static_cast<std::uint64_t>(file_.size()) > std::numeric_limits<std::uint32_t>::max()) {
        // A file of exactly 4294967295 bytes still passes: its closing chunk's offset, equal to
        // the size, fits in 32 bits.
        qWarning() << "File too large to put:" << filePath << file_.size();
        return false;
    }
    // The events processed meanwhile may release the caller's connection or destroy this putter.
    auto const keepConnection = connection.weak_from_this().lock();
    // A local reference keeps the centre in being for the pump loop even if the putter, and
    // centre_ with it, goes away.
    auto const centre = centre_;
    // Expires when the putter is destroyed. Both lambdas and the final return test it before they
    // touch a member.
    std::weak_ptr<bool> const alive = alive_;
    start();
    pump_connection_while(
        connection, centre, [this, alive] { return !alive.expired() && isRunning(); },
        [this, alive] {
            if (!alive.expired())
                poll();
        });
    return !alive.expired() && hasCompletedSuccessfully();
}

// Needs file_ to be open, as the size is read from it. Nothing is sent yet: the first poll() does
// that.
void VorlatDeviceFilePutter::start()
{
    state_ = ISSUE_FILE_PUT_LPD;
    file_.seek(0);
    fileSize_ = static_cast<std::uint64_t>(file_.size());
    offset_ = 0;
    sentEnd_ = 0;
    acknowledged_ = 0;
    answersWithoutProgress_ = 0;
    failed_ = false;
    lastChunk_ = false;
    finished_ = false;
    retryIndex_ = 0;
}

// The first chunk goes out from here; the later ones go out from acknowledge() while the state
// stays WAIT_FOR_FILE_PUT.
void VorlatDeviceFilePutter::poll()
{
    switch (state_) {
    case ISSUE_FILE_PUT_LPD:
        transitionToState(sendNextChunk() ? WAIT_FOR_FILE_PUT : ERROR);
        break;
    case WAIT_FOR_FILE_PUT:
        waitForAnswer();
        break;
    default:
        break;
    }
}

// What an answer has decided comes first, so a put that is finished or failed is not asked about
// again. Only then do the retry waits count.
void VorlatDeviceFilePutter::waitForAnswer()
{
    if (finished_) {
        transitionToState(COMPLETE);
        return;
    }
    if (failed_) {
        qWarning().noquote() << QString("File put LPD failed at offset %1, giving up").arg(offset_);
        transitionToState(ERROR);
        return;
    }
    if (retryIndex_ >= retryWaitsMs_.size()) {
        qWarning() << "Command retry exceeded, giving up";
        transitionToState(ERROR);
        return;
    }
    // The timer runs from the last chunk and a GET does not restart it. With the default waits the
    // GETs go out once 50, 100 and 200 ms have passed since the chunk, not at the sums 50, 150 and
    // 350.
    if (chunkTimer_.elapsed() <= retryWaitsMs_[retryIndex_])
        return;
    qDebug() << "Retrying with GET file put LPD. Last index" << offset_;
    ++retryIndex_;
    sendGetFilePutLPD();
}

void VorlatDeviceFilePutter::transitionToState(StateId next)
{
    retryIndex_ = 0;
    log_transition(to_cstr(state_), to_cstr(next));
    state_ = next;
    // The state is set before the signal goes out, so a receiver that asks state() already sees
    // the end of the put.
    if (next == COMPLETE || next == ERROR)
        emit finished(next);
}

// Sends what lies at offset_, or an empty chunk that closes the file once offset_ has reached its
// end. With chunks of 1000 and a file of 2500 bytes, offsets 0, 1000 and 2000 carry 1000, 1000 and
// 500 bytes, then the closing chunk goes out at 2500. For an empty file the first chunk is already
// the closing one.
bool VorlatDeviceFilePutter::sendNextChunk()
{
    chunkTimer_.start();
    cvsw::vorlat::control::LpdVector<unsigned short> data;
    if (offset_ >= fileSize_ && !finished_) {
        qDebug() << "Finished writing firmware to device";
        lastChunk_ = true;
        sendFilePutLPD(data);
        return true;
    }
    if (!file_.seek(static_cast<qint64>(offset_))) {
        qWarning() << "Failed to seek to" << offset_ << "-" << file_.errorString();
        return false;
    }
    auto const capacity = std::min(chunkSize_, MAX_CHUNK_BYTES);
    data.bytes.assign(capacity, 0);
    auto const read = file_.read(reinterpret_cast<char*>(data.bytes.data()), static_cast<qint64>(capacity));
    // The last chunk may be shorter than the capacity, but not shorter than what the file held at
    // the start.
    auto const expected = std::min(capacity, fileSize_ - offset_);
    if (read < 0 || static_cast<std::uint64_t>(read) < expected) {
        qWarning() << "Failed to read chunk from firmware file:"
                   << (read < 0 ? file_.errorString() : QString("%1 of %2 bytes").arg(read).arg(expected));
        return false;
    }
    // Cuts off the zero filling, which would otherwise be sent as file content after a short last
    // chunk.
    data.bytes.resize(static_cast<std::size_t>(read));
    // Data goes out again after the closing chunk when the unit lost some: that file still wants closing.
    lastChunk_ = false;
    sendFilePutLPD(data);
    return true;
}

// Asks for the unit's offset without sending data. An INF answer goes through acknowledge() just
// as the answer to a chunk does.
void VorlatDeviceFilePutter::sendGetFilePutLPD()
{
    auto request = request_in<Command>(Mode::GET);
    request.fileId = fileId_;
    queue_command(*centre_, request);
}

void VorlatDeviceFilePutter::sendFilePutLPD(cvsw::vorlat::control::LpdVector<unsigned short>& data)
{
    auto request = request_in<Command>(Mode::SET);
    request.fileId = fileId_;
    request.offset = static_cast<std::uint32_t>(offset_);
    // Reads the size before the data is moved into the request. max() matters when going back:
    // after sending up to 3000, a resend of 1000 to 2000 leaves 3000 in place.
    sentEnd_ = std::max(sentEnd_, offset_ + data.bytes.size());
    request.data = std::move(data);
    queue_command(*centre_, request);
}

void VorlatDeviceFilePutter::handle(std::unique_ptr<Command>&& reply)
{
    // Only the running put's answers count; one left over from an earlier put would mislead it.
    if (state_ != WAIT_FOR_FILE_PUT)
        return;
    if (reply->mode == Mode::INF && reply->fileId == fileId_) {
        acknowledge(reply->offset);
        return;
    }
    if (reply->mode == Mode::ERR) {
        refused(*reply);
        return;
    }
    qDebug() << "Received unexpected " << cvsw::vorlat::control::to_cstr(reply->mode);
}

void VorlatDeviceFilePutter::acknowledge(std::uint64_t offset)
{
    // After the closing chunk an offset of 0 also means completion. This test has to come first,
    // or that 0 would be followed as a wish to start over.
    if (lastChunk_ && (offset == 0 || offset == fileSize_)) {
        qDebug() << "INF Finished writing firmware to device";
        finished_ = true;
        return;
    }
    // Going on from there would leave a hole in the unit's image.
    if (offset > sentEnd_) {
        qWarning().noquote() << QString("File offset mismatch %1 instead of %2").arg(offset).arg(sentEnd_);
        failed_ = true;
        return;
    }
    // Only an offset beyond the furthest so far clears the counter. With 3000 acknowledged, an
    // answer of 2000 is still followed, but counts as one without progress.
    if (offset > acknowledged_) {
        acknowledged_ = offset;
        answersWithoutProgress_ = 0;
    } else if (!countAnswerWithoutProgress()) {
        return;
    }
    offset_ = offset;
    retryIndex_ = 0;
    if (!sendNextChunk())
        failed_ = true;
    // The division is never by zero: for an empty file an answer of 0 finishes the put above, and
    // a higher one lies beyond sentEnd_.
    emit filePutProgress(
        static_cast<int>(static_cast<float>(offset) / static_cast<float>(fileSize_) * 100.0f));
}

void VorlatDeviceFilePutter::refused(Command const& reply)
{
    qDebug() << "Received ERR command : " << static_cast<unsigned>(reply.errorCode);
    qDebug() << "Offset comparison: " << offset_ << reply.offset;
    // When the put fails, waitForAnswer logs this offset. After a PARAMETER error the answer to
    // the GET decides where to go on.
    offset_ = reply.offset;
    switch (reply.errorCode) {
    case ErrorCode::PARAMETER:
        qDebug() << "File put LPD parameter, is this device sending the correct offset?";
        // The unit's offset, asked for at once, sets the put right.
        if (countAnswerWithoutProgress())
            sendGetFilePutLPD();
        return;
    case ErrorCode::UNAUTHORISED:
        qDebug() << "File put LPD unauthorised, is this device logged in as operator?";
        break;
    case ErrorCode::UNHANDLED:
        qDebug() << "File put LPD unhandled, is this device a bootloader?";
        break;
    default:
        break;
    }
    failed_ = true;
}

bool VorlatDeviceFilePutter::countAnswerWithoutProgress()
{
    // Six such answers in a row are let through and the seventh fails the put. A refused offset
    // and the GET answer that brings nothing new use up two, so three such rounds fit.
    if (++answersWithoutProgress_ <= MAX_ANSWERS_WITHOUT_PROGRESS)
        return true;
    qWarning() << "File put LPD made no progress in" << MAX_ANSWERS_WITHOUT_PROGRESS << "answers";
    failed_ = true;
    return false;
}

} // namespace fwup
