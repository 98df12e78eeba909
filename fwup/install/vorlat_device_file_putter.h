#pragma once

// Free of the command headers: moc cannot parse the concepts they use.
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

namespace cvsw::corvane {
using FileId = std::uint16_t;
}

namespace cvsw::vorlat {
class ControlCentre;
namespace control {
template <typename T> struct LpdVector;
template <typename Data> struct FilePutLpdCommand;
} // namespace control
} // namespace cvsw::vorlat

namespace fwup {

class VorlatConnection;

// Puts one file on a unit over an open connection with one blocking call, on a control centre of its
// own: sends a File Put LPD SET per chunk and takes every next offset from the unit's answer. A lost
// answer is asked for again with a GET, a growing while after the last chunk, until the schedule is
// spent. The unit's offset is followed back after lost data, never beyond what was sent, and a transfer
// that stops making progress or is refused ends in ERROR.
class VorlatDeviceFilePutter : public QObject {
    Q_OBJECT

public:
    using Command =
        cvsw::vorlat::control::FilePutLpdCommand<cvsw::vorlat::control::LpdVector<unsigned short>>;

    enum StateId : std::int32_t {
        IDLE = 0,
        ISSUE_FILE_PUT_LPD = 1,
        WAIT_FOR_FILE_PUT = 2,
        COMPLETE = 3,
        ERROR = 4,
    };
    Q_ENUM(StateId)

    // When each offset re-request goes out, counted from the last chunk sent.
    using RetryWaits = std::array<qint64, 7>;
    static constexpr RetryWaits RETRY_WAITS_MS = {50, 100, 200, 800, 3200, 6400, 12800};
    // The data's length field is 16 bits wide.
    static constexpr std::uint64_t MAX_CHUNK_BYTES = 0xFFFF;
    // Answers in a row that do not take the unit's offset further: a few rounds of resending, or of
    // resynchronising after a refused offset, which takes two answers each.
    static constexpr unsigned MAX_ANSWERS_WITHOUT_PROGRESS = 6;

    // Chunks carry at most MAX_CHUNK_BYTES whatever the chunk size. Throws std::invalid_argument for a
    // chunk size of 0, which would never move a transfer on.
    VorlatDeviceFilePutter(cvsw::corvane::FileId fileId, unsigned long chunkSize,
                           RetryWaits retryWaitsMs = RETRY_WAITS_MS);
    ~VorlatDeviceFilePutter() override;

    // Puts the whole file, processing the GUI thread's events meanwhile; true only when the unit
    // acknowledged the closing chunk. False at once for a file that cannot be opened, or when called again
    // while a put runs.
    bool filePutToDevice(VorlatConnection& connection, QString const& filePath);

    // Begins a put of the open file from offset 0.
    void start();
    void poll();
    bool isRunning() const { return state_ < COMPLETE; }
    bool hasCompletedSuccessfully() const { return state_ == COMPLETE; }
    StateId state() const { return state_; }
    void handle(std::unique_ptr<Command>&& reply);

signals:
    // After every answer that names an offset to go on from.
    void filePutProgress(int percent);
    // On entering COMPLETE or ERROR.
    void finished(fwup::VorlatDeviceFilePutter::StateId exitStatus);

private:
    bool isBusy() const { return state_ == ISSUE_FILE_PUT_LPD || state_ == WAIT_FOR_FILE_PUT; }
    void transitionToState(StateId next);
    void waitForAnswer();
    bool sendNextChunk();
    void sendGetFilePutLPD();
    void sendFilePutLPD(cvsw::vorlat::control::LpdVector<unsigned short>& data);
    void acknowledge(std::uint64_t offset);
    void refused(Command const& reply);
    // False, with the failure flag set, once too many answers in a row did not move the transfer on.
    bool countAnswerWithoutProgress();

    cvsw::corvane::FileId fileId_;
    std::uint64_t chunkSize_;
    RetryWaits retryWaitsMs_;
    std::shared_ptr<cvsw::vorlat::ControlCentre> centre_;
    std::uint64_t handlerToken_ = 0;
    StateId state_ = IDLE;
    QFile file_;
    // Taken when a put starts: a file that shrinks under the transfer is a read failure, not a shorter
    // image the unit would complete.
    std::uint64_t fileSize_ = 0;
    std::uint64_t offset_ = 0;
    // The end of the furthest chunk sent: the unit cannot hold more.
    std::uint64_t sentEnd_ = 0;
    // The furthest offset the unit has acknowledged.
    std::uint64_t acknowledged_ = 0;
    unsigned answersWithoutProgress_ = 0;
    bool failed_ = false;
    bool lastChunk_ = false;
    bool finished_ = false;
    unsigned retryIndex_ = 0;
    QElapsedTimer chunkTimer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The enumerator name; "?INVALID_STATE?" out of range.
char const* to_cstr(VorlatDeviceFilePutter::StateId state);

} // namespace fwup
