#pragma once

#include "cvsw/v2/ranged_integer.h"
#include "cvsw/vorlat/control/file_transfer_commands.h"
#include "fwup/conversation/vorlat_command_exchange.h"
#include "fwup/worker/worker_run.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace fwup {

using Percent = cvsw::v2::RangedInteger<unsigned char, 0, 100>;

// Puts one file on a unit under a file id, one chunk at a time with File Put LPD SETs. The unit owns the
// position: every acknowledgement names the offset it wants next, and the putter follows it, resending
// from an earlier offset a few times in a row at most, and sending the file over a few times in all at
// most. A zero-length chunk at the end closes the file.
// It sits on its owner's control centre; the owner keeps the connection open and processed while a file
// is put.
class FilePutter {
public:
    using Command = cvsw::vorlat::control::FilePutLpdChunkCommand;

    // Short acknowledgements tolerated in a row; the next one ends the transfer.
    static constexpr std::uint64_t MAX_RESENDS_IN_A_ROW = 3;
    // Chunks a transfer may send, in passes over the whole file: a unit that takes back what it had
    // acknowledged, again and again, between exact acknowledgements would otherwise hold it for ever.
    static constexpr std::uint64_t MAX_PASSES = 3;

    FilePutter(std::shared_ptr<cvsw::vorlat::ControlCentre> const& controlCentre, std::uint16_t chunkSize,
               unsigned maxAttempts, std::uint64_t firstTimeoutMs, std::uint64_t resendTimeoutMs);

    // Exactly one of onDone and onFailure follows, at once for a file that cannot be opened or while a
    // transfer runs (then only this caller is told). Throws std::invalid_argument for an empty callback.
    void start(std::function<void()> const& onDone, std::function<void(Percent)> const& onProgress,
               std::function<void()> const& onFailure, QString const& path, cvsw::corvane::FileId fileId);
    bool isBusy() const { return run_.isBusy(); }

private:
    void startSendingNextPacket(std::uint32_t offset);
    bool readChunk(std::uint32_t offset);
    void acknowledge(Command const& reply);
    void finish(std::function<void()> const& outcome);
    void fail() { finish(onFailure_); }

    std::uint16_t chunkSize_;
    WorkerRun run_;
    VorlatCommandExchange<Command> exchange_;
    QFile file_;
    Command packet_;
    std::function<void()> onDone_;
    std::function<void(Percent)> onProgress_;
    std::function<void()> onFailure_;
    cvsw::corvane::FileId fileId_ = 0;
    std::uint64_t size_ = 0;
    std::uint64_t resendCount_ = 0;
    std::uint64_t sendsLeft_ = 0;
};

} // namespace fwup
