/*
 * Sends a file one chunk at a time, waiting for each answer because the offset in it decides what
 * goes next. start opens the file and sets the counters; startSendingNextPacket then fills packet_
 * through readChunk and sends it, and acknowledge compares the reply with it to go on, finish or
 * fail. packet_ must not change between a send and its reply, since the expected offset is worked
 * out from it. Once the first chunk is under way, every end passes through finish.
 */
#include "fwup/install/file_putter.h"

#include <QDebug>

#include <algorithm>
#include <limits>

namespace fwup {

namespace {

using cvsw::vorlat::control::Mode;

constexpr char WHERE[] = "file put";

} // namespace

// chunkSize must not be zero, because start divides the file size by it. The mode set here stays
// for good: readChunk changes only the offset, the file id and the data.
FilePutter::FilePutter(std::shared_ptr<cvsw::vorlat::ControlCentre> const& controlCentre,
                       std::uint16_t chunkSize, unsigned maxAttempts, std::uint64_t firstTimeoutMs,
                       std::uint64_t resendTimeoutMs)
    : chunkSize_(chunkSize)
    , exchange_(controlCentre, maxAttempts, firstTimeoutMs, resendTimeoutMs)
{
    packet_.mode = Mode::SET;
}

void FilePutter::start(std::function<void()> const& onDone, std::function<void(Percent)> const& onProgress,
                       std::function<void()> const& onFailure, QString const& path,
                       cvsw::corvane::FileId fileId)
{
    require_callbacks(HANDLER_FUNCTOR_CAN_NOT_BE_NULL, onDone, onProgress, onFailure);
    // The run is taken before any member is touched, so a refused start leaves the file, callbacks
    // and counters of the running transfer alone.
    if (!run_.begin(onFailure, "Attempt to start while busy"))
        return;
    file_.setFileName(path);
    if (!file_.open(QIODevice::ReadOnly)) {
        qWarning() << "Could not open" << path << "for reading:" << file_.errorString();
        // onFailure_ may still belong to an earlier transfer here, so the early ways out tell the
        // argument instead of calling fail().
        run_.end();
        tell(WHERE, onFailure);
        return;
    }
    // Offsets travel as 32 bits: a larger file would wrap and overwrite its own beginning.
    if (file_.size() > std::numeric_limits<std::uint32_t>::max()) {
        qWarning() << "File too large to put:" << path << file_.size();
        file_.close();
        run_.end();
        tell(WHERE, onFailure);
        return;
    }
    // The size the transfer was started with is the one it completes: a file that shrinks under it must not
    // end as a shorter image.
    size_ = static_cast<std::uint64_t>(file_.size());
    onDone_ = onDone;
    onProgress_ = onProgress;
    onFailure_ = onFailure;
    fileId_ = fileId;
    resendCount_ = 0;
    // The closing chunk and a run of resends beyond the passes over the file's chunks.
    sendsLeft_ = MAX_PASSES * (size_ / chunkSize_ + 1) + MAX_RESENDS_IN_A_ROW + 1;
    startSendingNextPacket(0);
}

void FilePutter::startSendingNextPacket(std::uint32_t offset)
{
    // For 10000 bytes in chunks of 1000 the budget is 3 * (10 + 1) + 3 + 1 = 37 sends, and the
    // 38th call gives up. A smooth transfer needs 11: ten chunks of data and the closing one.
    if (sendsLeft_-- == 0) {
        qWarning() << "The unit keeps taking back what it acknowledged: giving up the transfer of file"
                   << fileId_ << "at offset" << offset;
        fail();
        return;
    }
    // readChunk has already ended the transfer when it returns false, so there is nothing left to
    // report.
    if (!readChunk(offset)) {
        qDebug() << "Couldn't start sending next packet at" << offset;
        return;
    }
    // The request maker holds its own copy of the packet, while the failure handler reads packet_,
    // which still describes the chunk in flight.
    exchange_.start({
        [packet = packet_] { return std::make_unique<Command>(packet); },
        [this](Command const& reply) {
            failing_on_exception(
                WHERE, [&] { acknowledge(reply); }, [this] { fail(); });
        },
        [this](VorlatCommandExchangeBase::FailureReason reason) {
            // The crash log must say where a transfer stopped and why.
            qWarning() << "The transfer of file" << fileId_ << "stopped at offset" << packet_.offset << ":"
                       << reason;
            fail();
        },
    });
}

bool FilePutter::readChunk(std::uint32_t offset)
{
    packet_.offset = offset;
    packet_.fileId = fileId_;
    auto& bytes = packet_.data.bytes;
    // At the end of the file the chunk is empty and the file is not read. For an empty file this
    // is also the first chunk.
    if (size_ == offset) {
        bytes.clear();
        return true;
    }
    if (!file_.seek(offset)) {
        qWarning() << "Failed to seek to" << offset << "-" << file_.errorString();
        fail();
        return false;
    }
    bytes.resize(chunkSize_);
    // The last chunk is cut to what remains: of 2500 bytes in chunks of 1000, the one at 2000
    // wants 500. The inner min keeps the unsigned subtraction from wrapping.
    auto const wanted = std::min<std::uint64_t>(chunkSize_, size_ - std::min<std::uint64_t>(offset, size_));
    auto const read = file_.read(reinterpret_cast<char*>(bytes.data()), qint64(wanted));
    if (read != qint64(wanted)) {
        qWarning() << "Failed to read chunk from firmware file:" << file_.errorString();
        fail();
        return false;
    }
    bytes.resize(static_cast<std::size_t>(read));
    return true;
}

void FilePutter::acknowledge(Command const& reply)
{
    // A reply that arrives after the transfer has ended is ignored.
    if (!run_.isBusy())
        return;
    auto const length = static_cast<std::uint64_t>(packet_.data.bytes.size());
    std::uint64_t const expected = std::uint64_t(packet_.offset) + length;
    auto const size = size_;
    std::uint64_t const received = reply.offset;
    // The closing chunk may be answered with 0 as well as with the file size. This test has to
    // come first, or a 0 would be taken for a short acknowledgement and the file sent again.
    if (length == 0 && received == 0) {
        finish(onDone_);
    } else if (received > expected) {
        qWarning() << QString("File offset mismatch %1 instead of %2").arg(received).arg(expected);
        fail();
    } else if (received < expected) {
        // A chunk of 1000 bytes sent at 4000 expects 5000; a reply of 4600 makes the next chunk
        // start at 4600. The fourth short reply without an exact one in between fails the
        // transfer.
        if (++resendCount_ > MAX_RESENDS_IN_A_ROW) {
            qWarning() << "Exceeded retransmissions of packet at" << received;
            fail();
            return;
        }
        qDebug() << QString("Resending chunk at %1 instead of %2").arg(received).arg(expected);
        startSendingNextPacket(static_cast<std::uint32_t>(received));
    } else {
        resendCount_ = 0;
        // The division rounds down, so 999 of 1000 bytes give 99, and 100 is reported only when
        // the whole file is acknowledged.
        auto const percent = size == 0 ? 100 : std::min<std::uint64_t>(received * 100 / size, 100);
        onProgress_(Percent(static_cast<unsigned char>(percent)));
        // Reaching the size with a data chunk is not the end yet: the next round sends the empty
        // chunk.
        if (received == size && length == 0)
            finish(onDone_);
        else
            startSendingNextPacket(static_cast<std::uint32_t>(received));
    }
}

void FilePutter::finish(std::function<void()> const& outcome)
{
    // Only the call that really ends the run goes on, so the owner is told once. The file is
    // closed before that, which lets the callback start the next transfer.
    if (!run_.end())
        return;
    file_.close();
    tell(WHERE, outcome);
}

} // namespace fwup
