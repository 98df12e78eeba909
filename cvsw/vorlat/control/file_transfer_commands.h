#pragma once

#include "cvsw/vorlat/control/command_ids.h"
#include "cvsw/vorlat/control/control_message.h"
#include "cvsw/vorlat/control/lpd_vector.h"

#include <cstdint>

namespace cvsw::corvane {

// The number under which a file is put on a unit.
using FileId = std::uint16_t;

namespace file_id {
inline constexpr FileId CONTROL_POD_FIRMWARE = 11000;
inline constexpr FileId GRAPHICAL_ASSETS = 12006;
inline constexpr FileId TAMBER_CPUAPP_IMAGE = 11081;
inline constexpr FileId TAMBER_CPUNET_IMAGE = 11082;
} // namespace file_id

} // namespace cvsw::corvane

namespace cvsw::vorlat::control {

// GET asks for the unit's offset in a file; SET stores a piece of it at an offset, and INF answers
// either with the unit's offset.
template <typename Data>
struct FilePutLpdCommand : FieldCommand<FilePutLpdCommand<Data>, command_id::FILE_PUT_LPD> {
    static constexpr char const* NAME = "File Put LPD";

    corvane::FileId fileId = 0;
    std::uint32_t offset = 0;
    Data data;

    template <typename Self, typename Visit> static void fields(Self& self, Mode mode, Visit&& visit) {
        if (mode == Mode::GET)
            visit(self.fileId);
        else if (mode == Mode::SET || mode == Mode::INF)
            visit(self.fileId, self.offset, self.data);
    }
};

using FilePutLpdChunkCommand = FilePutLpdCommand<LpdVector<unsigned short>>;

// Restarts the unit into its bootloader; no body in any mode.
struct SoftwareResetToBootloaderCommand : Command<command_id::SOFTWARE_RESET_TO_BOOTLOADER> {
    static constexpr char const* NAME = "Software Reset to Bootloader";
};

// Restarts the unit; no body in any mode.
struct SoftwareResetCommand : Command<command_id::SOFTWARE_RESET> {
    static constexpr char const* NAME = "Software Reset";
};

template <typename Data>
void encodeFilePutLpdCommand(FilePutLpdCommand<Data> const& command, EndianInserter& out) {
    encode_command(command, out);
}
inline void encodeSoftwareResetToBootloaderCommand(SoftwareResetToBootloaderCommand const& command,
                                                   EndianInserter& out) {
    encode_command(command, out);
}
inline void encodeSoftwareResetCommand(SoftwareResetCommand const& command, EndianInserter& out) {
    encode_command(command, out);
}

} // namespace cvsw::vorlat::control
