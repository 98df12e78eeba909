#pragma once

#include "cvsw/vorlat/control/file_transfer_commands.h"
#include "fwup/conversation/vorlat_command_exchange.h"
#include "fwup/conversation/vorlat_device_info_getter.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace fwup {

// Reads the offset at which a unit would go on putting a file: 0 when nothing of it is pending.
class FilePutOffsetGetter : public IVorlatDeviceInfoGetter {
public:
    static constexpr unsigned ATTEMPTS = 10;
    static constexpr std::uint64_t TIMEOUT_MS = 1000;

    explicit FilePutOffsetGetter(std::shared_ptr<cvsw::vorlat::ControlCentre> const& controlCentre,
                                 unsigned maxAttempts = ATTEMPTS, std::uint64_t firstTimeoutMs = TIMEOUT_MS,
                                 std::uint64_t resendTimeoutMs = TIMEOUT_MS);

    // Exactly one callback follows; every failure of the exchange is onFailure.
    void start(std::function<void(unsigned int const&)> const& onOffset,
               std::function<void()> const& onFailure, cvsw::corvane::FileId fileId);
    void cancel() override { exchange_.cancel(); }

private:
    VorlatCommandExchange<cvsw::vorlat::control::FilePutLpdChunkCommand> exchange_;
};

} // namespace fwup
