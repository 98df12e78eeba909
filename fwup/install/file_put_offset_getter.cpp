/*
 * Asks a unit, with a GET that carries only the mode and the file id, for the offset it holds for
 * that file, and passes the reply's offset on to the caller. Resends and time-outs are left to the
 * exchange, and the reason it gives for a failure is dropped before the caller's failure callback
 * runs.
 */
#include "fwup/install/file_put_offset_getter.h"

#include "fwup/worker/worker_run.h"

namespace fwup {

using Command = cvsw::vorlat::control::FilePutLpdChunkCommand;

FilePutOffsetGetter::FilePutOffsetGetter(std::shared_ptr<cvsw::vorlat::ControlCentre> const& controlCentre,
                                         unsigned maxAttempts, std::uint64_t firstTimeoutMs,
                                         std::uint64_t resendTimeoutMs)
    : exchange_(controlCentre, maxAttempts, firstTimeoutMs, resendTimeoutMs)
{
}

void FilePutOffsetGetter::start(std::function<void(unsigned int const&)> const& onOffset,
                                std::function<void()> const& onFailure, cvsw::corvane::FileId fileId)
{
    require_callbacks(HANDLER_FUNCTOR_CAN_NOT_BE_NULL, onOffset, onFailure);
    exchange_.start({
        [fileId] {
            // The id is held by value because the exchange builds the request itself, possibly
            // after start has returned.
            auto request = std::make_unique<Command>();
            request->mode = cvsw::vorlat::control::Mode::GET;
            request->fileId = fileId;
            return request;
        },
        [onOffset](Command const& reply) { onOffset(reply.offset); },
        [onFailure](VorlatCommandExchangeBase::FailureReason) { onFailure(); },
    });
}

} // namespace fwup
