#pragma once

#include "cvsw/vorlat/control/file_transfer_commands.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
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

} // namespace cvu::fuzz
