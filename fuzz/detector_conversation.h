#pragma once

#include "cvsw/vorlat/control/control_types.h"
#include "cvsw/vorlat/control/file_transfer_commands.h"
#include "tests/support/fake_hid_bus.h"
#include "tests/support/fake_vorlat_device.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

// The conversation that the end-to-end target runs with a detector, and the records in which its input
// answers what the program sends; the seed writer records the emulated detector's answers in them.
namespace cvu::fuzz {

// How the detector answers one frame of the program's: a record [what][length][bytes].
enum class Answer : std::uint8_t {
    NOTHING = 0,
    // bytes[0] is the frame's type, the rest its payload.
    FRAME = 1,
    // To the control message that came, directly or in a tunnel data frame: the bytes are the body.
    REPLY = 2,
    // The same as an ERR reply: the bytes are its error part and body.
    ERROR = 3,
    // The bytes as they come off the wire, in one report.
    WIRE = 4,
};
inline constexpr int ANSWER_KINDS = 5;
// In `what`: the next record answers the same frame too.
inline constexpr std::uint8_t MORE_ANSWERS = 0x80;

struct AnswerRecord {
    Answer answer = Answer::NOTHING;
    bool more = false;
    std::vector<std::uint8_t> bytes;
};

// Reads records one after the other; `what` is taken modulo the kinds, a length past the end is cut.
class AnswerRecords {
public:
    AnswerRecords(std::uint8_t const* data, std::size_t size);
    std::optional<AnswerRecord> next();

private:
    std::uint8_t const* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

QByteArray write_answer_records(std::vector<AnswerRecord> const& records);

// The file put under this id, a few chunks long, and its content.
inline constexpr auto CONVERSATION_FILE_ID = cvsw::corvane::file_id::CONTROL_POD_FIRMWARE;
QByteArray conversation_file();

struct ConversationEnd {
    bool putEnded = false;
    int putOutcomes = 0;
    bool putSucceeded = false;
};

// What the Pellam registration leaves for a conversation: the HID connection factory and the operator
// password generators. Once, with the Qt application made.
void register_conversation_support();

// Identifies the Pellam detector at the location as the program does, then puts the file at filePath on
// its control pod with the file putter and the chunk size and time-outs of the bootloader's transfer.
ConversationEnd run_conversation(QString const& location, QString const& filePath);

// A detector that answers each frame the program sends with the input's next records, and checks every
// chunk of a file that the program puts on it, directly or through the tunnel: only the file's own bytes,
// at their offsets.
class ScriptedDetector {
public:
    // `files`: the file of each id that may be put.
    ScriptedDetector(test::FakeHidBus& bus, std::uint8_t const* data, std::size_t size,
                     std::map<std::uint16_t, QByteArray> files);

    QString location() const { return device_.location(); }
    bool closed(std::uint16_t fileId) const;

private:
    void answer(test::ReceivedFrame const& frame);
    void reply(test::ReceivedFrame const& frame, cvsw::vorlat::control::Mode mode,
               std::vector<std::uint8_t> const& body);
    void checkFilePut(test::ReceivedFrame const& frame);

    test::FakeVorlatDevice device_;
    AnswerRecords answers_;
    std::map<std::uint16_t, QByteArray> files_;
    // The last chunk put of each file: its offset and length; a closed file's is its size and 0.
    std::map<std::uint16_t, std::pair<std::uint32_t, std::size_t>> lastChunks_;
};

} // namespace cvu::fuzz
