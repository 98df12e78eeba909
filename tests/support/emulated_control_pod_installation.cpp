// The installation side of the emulated pod: file transfer, resets, the upgrade screen and the store of
// the user-settings record, each one entry of the command table.
#include "cvsw/vorlat/control/file_transfer_commands.h"
#include "cvsw/vorlat/control/installation_commands.h"
#include "tests/support/emulated_control_pod.h"
#include "tests/support/emulated_replies.h"

#include <algorithm>

namespace cvu::test {

using namespace cvsw::vorlat::control;
using namespace emulated;
using Firmware = EmulatedControlPod::Firmware;

namespace {

template <typename ResetCommand> auto reset_command(std::function<void()> reset)
{
    // The reset runs before the reply is built, so the unit's state has already changed, and the
    // reset handler has already run, when this answer is returned.
    return accepting<ResetCommand>(Mode::SET, [reset](ResetCommand const&, Bytes const&) {
        reset();
        return encoded(inf_reply<ResetCommand>());
    });
}

} // namespace

// Fills the command table and also sets the defaults for slots, firmware files and store statuses,
// so running it after the matching setters would overwrite what a test chose.
void EmulatedControlPod::addInstallationHandlers()
{
    // The application gets no slots here, so the put command is unknown to it until setFileSlots
    // gives it some.
    fileSlots_[Firmware::BOOTLOADER] = {cvsw::corvane::file_id::CONTROL_POD_FIRMWARE,
                                        cvsw::corvane::file_id::GRAPHICAL_ASSETS};
    // This is a copy: a later setFileSlots leaves it alone, and a unit with other slots needs
    // setFilesForNewFirmware as well.
    filesForNewFirmware_ = fileSlots_[Firmware::BOOTLOADER];
    settingsStatuses_ = {StoreUserSettingsRecordCommand::STORING, StoreUserSettingsRecordCommand::STORED};

    // Reads firmware_ when it is called, so the commands that use it come and go with each reset.
    auto const inApplication = [this] {
        return firmware_ == Firmware::APPLICATION;
    };
    // Only a firmware with file slots knows the command.
    handlers_[FilePutLpdChunkCommand::ID] = {
        true, answering<FilePutLpdChunkCommand>([this](FilePutLpdChunkCommand const& put, Bytes const& raw) {
            return putFile(put, raw);
        }),
        [this] {
            return !fileSlots_[firmware_].empty();
        }};
    // Both resets work without a login and in either firmware, since their entries have no offered
    // check.
    handlers_[SoftwareResetToBootloaderCommand::ID] = {
        false, reset_command<SoftwareResetToBootloaderCommand>([this] { reset(Firmware::BOOTLOADER); })};
    handlers_[SoftwareResetCommand::ID] = {
        false, reset_command<SoftwareResetCommand>([this] { reset(Firmware::APPLICATION); })};
    handlers_[IndicateFirmwareUpgradeCommand::ID] = {
        false,
        answering<IndicateFirmwareUpgradeCommand>(
            [this](IndicateFirmwareUpgradeCommand const& request, Bytes const& raw) -> std::optional<Bytes> {
                if (request.mode == Mode::SET) {
                    upgradeIndicated_ = request.indicate;
                } else if (request.mode != Mode::GET) {
                    // Only a GET reaches the next branch, so a SET never uses up an allowed
                    // question.
                    return error_reply(raw, ErrorCode::UNSUPPORTED_OPERATION);
                } else if (upgradeQueriesAllowed_) {
                    // With refuseUpgradeAfter(2) the first two GETs find 2 and 1 and are allowed,
                    // the third finds 0 and is refused. The count stops at 0 instead of wrapping.
                    // The verdict stays in upgradeAllowed_, so a SET in between repeats the last
                    // one.
                    upgradeAllowed_ = *upgradeQueriesAllowed_ > 0;
                    if (upgradeAllowed_)
                        --*upgradeQueriesAllowed_;
                }
                auto reply = inf_reply<IndicateFirmwareUpgradeCommand>();
                reply.indicate = request.indicate;
                reply.upgradeAllowed = upgradeAllowed_;
                reply.upgradeIndicated = upgradeIndicated_;
                // The mode is tested first so that a GET leaves the counter alone. Only the reply
                // is falsified: upgradeIndicated_ keeps the state asked for, and a later GET
                // reports it truthfully.
                if (request.mode == Mode::SET && still_not_ready(wrongIndications_))
                    reply.upgradeIndicated = !request.indicate;
                return encoded(reply);
            }),
        inApplication};
    handlers_[StoreUserSettingsRecordCommand::ID] = {
        true,
        answering<StoreUserSettingsRecordCommand>(
            [this](StoreUserSettingsRecordCommand const& request, Bytes const& raw) -> std::optional<Bytes> {
                using Command = StoreUserSettingsRecordCommand;
                if (request.mode == Mode::SET) {
                    // Only the SET is refused when the store is unsupported; a GET is still
                    // answered, with supported false.
                    if (!settingsStoreSupported_)
                        return error_reply(raw, ErrorCode::PARAMETER);
                    // Each accepted SET plays the list of statuses from its start again.
                    settingsStatusIndex_ = 0;
                } else if (request.mode != Mode::GET) {
                    return error_reply(raw, ErrorCode::UNSUPPORTED_OPERATION);
                }
                auto reply = inf_reply<Command>();
                reply.version = request.version;
                reply.supported = settingsStoreSupported_;
                // An index above 0 means that a SET has come since the last reset. A GET before
                // that leaves the status as inf_reply set it.
                if (request.mode == Mode::SET || settingsStatusIndex_ > 0) {
                    // With the default two statuses the SET reads index 0 (STORING), the first GET
                    // index 1 (STORED), and further GETs are held at index 1.
                    reply.status =
                        settingsStatuses_[std::min(settingsStatusIndex_, settingsStatuses_.size() - 1)];
                    ++settingsStatusIndex_;
                    // The major is taken from the request being answered, so with the default
                    // statuses it is the GET's version that is kept.
                    if (reply.status == Command::STORED)
                        storedSettingsMajor_ = request.version.major;
                }
                return encoded(reply);
            }),
        inApplication};
}

std::optional<Bytes> EmulatedControlPod::putFile(FilePutLpdChunkCommand const& request, Bytes const& raw)
{
    // Checked before files_ is touched, so that a refused id leaves no entry behind.
    if (!fileSlots_[firmware_].contains(request.fileId))
        return error_reply(raw, ErrorCode::PARAMETER);
    // Creates an empty pending file for an id not seen before, even on a GET.
    auto& file = files_[request.fileId];
    auto reply = inf_reply<FilePutLpdChunkCommand>();
    reply.fileId = request.fileId;
    if (request.mode == Mode::GET) {
        // A complete file reports 0, just like one that was never begun; a pending one with 300
        // bytes reports 300.
        reply.offset = file.complete ? 0 : static_cast<std::uint32_t>(file.bytes.size());
        return encoded(reply);
    }
    if (request.mode != Mode::SET)
        return error_reply(raw, ErrorCode::UNSUPPORTED_OPERATION);
    // Has to come before the offset check: the emptied file then holds 0 bytes and matches offset
    // 0, whatever it held or had completed before.
    if (request.offset == 0)
        file = {};
    auto const& data = request.data.bytes;
    if (request.offset != file.bytes.size()) {
        // The unit holds another amount: it names the offset it wants.
        reply.offset = static_cast<std::uint32_t>(file.bytes.size());
        return encoded(reply);
    }
    // An empty chunk at the right offset ends the file without adding bytes; at offset 0 it
    // completes an empty file.
    if (data.empty()) {
        file.complete = true;
        reply.offset = completionAcknowledgesSize_ ? static_cast<std::uint32_t>(file.bytes.size()) : 0;
        return encoded(reply);
    }
    file.bytes.insert(file.bytes.end(), data.begin(), data.end());
    // Signed, so that a negative delta larger than the file can be clamped to 0 below.
    auto held = static_cast<std::int64_t>(file.bytes.size());
    if (offsetFault_.count > 0) {
        // With skipFirst 1, every 2 and count 2, chunk 1 is skipped, chunk 2 is hit (seen 0),
        // chunk 3 passes (seen 1) and chunk 4 is hit (seen 2), which uses up the count.
        if (offsetFault_.skipFirst > 0) {
            --offsetFault_.skipFirst;
        } else if (offsetFault_.seen++ % offsetFault_.every == 0) {
            --offsetFault_.count;
            // Holding 128 bytes, a delta of -32 acknowledges 96 and cuts the file to 96. A delta
            // of +32 acknowledges 160 while the file stays at 128, so a SET at 160 is answered
            // with 128.
            held = std::max<std::int64_t>(0, held + offsetFault_.delta);
            if (held < static_cast<std::int64_t>(file.bytes.size()))
                file.bytes.resize(static_cast<std::size_t>(held));
        }
    }
    // Set before the forgetting below, so the answer still counts the bytes about to go: with 128
    // held and 20 forgotten it says 128 while 108 remain.
    reply.offset = static_cast<std::uint32_t>(held);
    if (forgetFault_.bytes > 0) {
        if (forgetFault_.skipFirst > 0) {
            --forgetFault_.skipFirst;
        } else {
            file.bytes.resize(file.bytes.size() - std::min(forgetFault_.bytes, file.bytes.size()));
            // Clearing the fault makes it strike once.
            forgetFault_ = {};
        }
    }
    return encoded(reply);
}

// Ends the login, the session and the indications but keeps files_, so a transfer can go on after
// the restart.
void EmulatedControlPod::reset(Firmware target)
{
    ++resetCount_;
    loggedInUsers_ = 0;
    openSession_.reset();
    upgradeIndicated_ = false;
    settingsStatusIndex_ = 0;
    bool const complete = newFirmwareComplete();
    // Leaving the bootloader needs every new file complete. A reset from the application to itself
    // goes through without them, but then installs nothing.
    if (target == Firmware::APPLICATION &&
        (staysInBootloader_ || (firmware_ == Firmware::BOOTLOADER && !complete)))
        target = Firmware::BOOTLOADER;
    if (target == Firmware::APPLICATION && complete && newFirmwareVersion_) {
        identity_.softwareMajor = (*newFirmwareVersion_)[0];
        identity_.softwareMinor = (*newFirmwareVersion_)[1];
        identity_.softwarePatch = (*newFirmwareVersion_)[2];
    }
    // Assigned only now because the choice above depends on the firmware the unit was running
    // until here.
    firmware_ = target;
    if (restartSilenceMs_ > 0)
        silentUntilMs_ = clock_.elapsed() + restartSilenceMs_;
    // Runs before the reply to the reset is returned, so a handler that drops the transport has to
    // wait, as the detector does with its timer. It gets the firmware actually chosen, not the one
    // asked for.
    if (resetHandler_)
        resetHandler_(target);
}

bool EmulatedControlPod::newFirmwareComplete() const
{
    for (auto const id : filesForNewFirmware_) {
        auto const file = files_.find(id);
        if (file == files_.end() || !file->second.complete)
            return false;
    }
    // With no files named there is nothing to install, so the answer is false rather than true for
    // an empty list.
    return !filesForNewFirmware_.empty();
}

std::optional<EmulatedControlPod::StoredFile> EmulatedControlPod::storedFile(FileId id) const
{
    auto const file = files_.find(id);
    if (file == files_.end())
        return std::nullopt;
    return file->second;
}

void EmulatedControlPod::setNewFirmwareVersion(std::uint8_t major, std::uint8_t minor, std::uint8_t patch)
{
    newFirmwareVersion_ = std::array<std::uint8_t, 3>{major, minor, patch};
}

void EmulatedControlPod::acknowledgeOffsetOff(std::int64_t delta, unsigned count, unsigned skipFirst,
                                              unsigned every)
{
    // Replaces any earlier fault and restarts its count of chunks. An every of 0 is raised to 1
    // because it is used as a divisor.
    offsetFault_ = {delta, count, skipFirst, std::max(every, 1u), 0};
}

} // namespace cvu::test
