/*
 * Plays a scripted detector against the real connection and file transfer code, to see how they
 * cope with arbitrary answers. The fuzz input is read as a list of answer records, and each frame
 * the host sends uses up one or more of them. Before answering, the detector checks any file chunk
 * in that frame against the file it expects and aborts the process on a mismatch. The conversation
 * itself identifies the detector, connects, puts one file and counts the outcomes reported.
 */
#include "fuzz/detector_conversation.h"

#include "cvsw/v2/byte_order.h"
#include "cvsw/vorlat/control/control_message.h"
#include "cvsw/vorlat/control_centre.h"
#include "cvsw/vorlat/frame_portal.h"
#include "fuzz/fuzz_support.h"
#include "fwup/connection/hid_connection_mechanism_factory.h"
#include "fwup/connection/vorlat_connection.h"
#include "fwup/core/nested_wait.h"
#include "fwup/identification/pellam_detector_identifier.h"
#include "fwup/install/file_putter.h"
#include "fwup/install/rxa_bootloader_file_putter.h"
#include "tests/support/registered_password_generators.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace cvu::fuzz {

namespace {

namespace control = cvsw::vorlat::control;
namespace frame_type = cvsw::vorlat::frame_type;
using Bytes = std::vector<std::uint8_t>;

// Three chunks and the closing one.
constexpr int FILE_BYTES = 2 * fwup::RxaBootloaderFilePutter::CHUNK_SIZE + 552;
// Far beyond what the putter's own time-outs allow a transfer that stops.
constexpr int PUT_LIMIT_MS = 600000;
// After its outcome, long enough for every time-out of the putter to pass.
constexpr int AFTER_THE_OUTCOME_MS = 1000;

} // namespace

AnswerRecords::AnswerRecords(std::uint8_t const* data, std::size_t size)
    : data_(data)
    , size_(size)
{
}

// A record is a kind byte, a length byte and that many bytes. A length beyond the input is cut to
// what is left: from the five bytes K, 9, a, b, c comes a record with three bytes. A single byte
// left at the end is ignored.
std::optional<AnswerRecord> AnswerRecords::next()
{
    if (position_ + 2 > size_)
        return std::nullopt;
    std::uint8_t const what = data_[position_];
    std::size_t const length = std::min<std::size_t>(data_[position_ + 1], size_ - position_ - 2);
    std::uint8_t const* const bytes = data_ + position_ + 2;
    position_ += 2 + length;
    // The remainder maps any input byte to an existing kind, so no input is rejected.
    return AnswerRecord{static_cast<Answer>((what & ~MORE_ANSWERS) % ANSWER_KINDS),
                        (what & MORE_ANSWERS) != 0,
                        {bytes, bytes + length}};
}

// The inverse of AnswerRecords::next. The length has one byte, so a record may carry at most 255
// bytes to read back the same.
QByteArray write_answer_records(std::vector<AnswerRecord> const& records)
{
    QByteArray written;
    for (auto const& record : records) {
        written.append(char(std::uint8_t(record.answer) | (record.more ? MORE_ANSWERS : 0)));
        written.append(char(record.bytes.size()));
        written.append(reinterpret_cast<char const*>(record.bytes.data()), qsizetype(record.bytes.size()));
    }
    return written;
}

QByteArray conversation_file()
{
    QByteArray file(FILE_BYTES, Qt::Uninitialized);
    // The first term repeats every 256 bytes and the second shifts each such block by one: byte 0
    // is 0, byte 256 is 1. Data taken from a whole number of blocks too early or too late
    // therefore fails the chunk check.
    for (int i = 0; i < FILE_BYTES; ++i)
        file[i] = char(i * 7 + i / 256);
    return file;
}

void register_conversation_support()
{
    // Each call appends another factory, while the password generators below are made once and
    // stay registered until the process ends.
    fwup::vorlat_connection_mechanism_factory_registry().append(
        QSharedPointer<fwup::HidConnectionMechanismFactory>::create());
    static cvu::test::RegisteredPasswordGenerators const generators;
}

ConversationEnd run_conversation(QString const& location, QString const& filePath)
{
    {
        // Scoped so that the identifier is gone before the connection to the same location is
        // made.
        fwup::PellamDetectorIdentifier identifier(std::nullopt);
        identifier.identifyDetector(location);
    }
    ConversationEnd end;
    auto const connection = fwup::VorlatConnection::establishConnection(location);
    if (!connection)
        return end;
    auto const centre = std::make_shared<cvsw::vorlat::ControlCentre>();
    connection->addControlCentre(centre);
    using Bootloader = fwup::RxaBootloaderFilePutter;
    // The callbacks below hold end by reference; the putter is declared after it and so is
    // destroyed first.
    fwup::FilePutter putter(centre, Bootloader::CHUNK_SIZE, Bootloader::CHUNK_ATTEMPTS,
                            Bootloader::CHUNK_RESEND_TIMEOUT_MS, Bootloader::CHUNK_RESEND_TIMEOUT_MS);
    putter.start(
        [&end] {
            ++end.putOutcomes;
            // Set on success alone, while both callbacks raise the count, so a put that reports
            // twice shows as two outcomes.
            end.putSucceeded = true;
        },
        [](fwup::Percent) {}, [&end] { ++end.putOutcomes; }, filePath, CONVERSATION_FILE_ID);
    auto const pump = [&connection] {
        connection->process();
    };
    // Stays false when the limit passes without any outcome, which tells a stuck transfer from a
    // failed one.
    end.putEnded = fwup::wait_in_slices([&end] { return end.putOutcomes > 0; }, PUT_LIMIT_MS, pump);
    // Time for a second outcome, which must not come.
    fwup::wait_in_slices([] { return false; }, AFTER_THE_OUTCOME_MS, pump);
    connection->removeControlCentre(centre);
    return end;
}

ScriptedDetector::ScriptedDetector(test::FakeHidBus& bus, std::uint8_t const* data, std::size_t size,
                                   std::map<std::uint16_t, QByteArray> files)
    : device_(bus, QStringLiteral("/dev/hidraw-fuzz"))
    , answers_(data, size)
    , files_(std::move(files))
{
    // The handler captures this, so the detector must stay at one address while the device can
    // call it. The check comes first, so a wrong chunk aborts before any answer is sent.
    device_.setFrameHandler([this](test::ReceivedFrame const& frame) {
        checkFilePut(frame);
        answer(frame);
    });
}

// A file counts as closed when its latest chunk was empty and sat exactly at the end: for a file
// of 10 bytes, offset 10 and length 0. A file with no chunk yet, or one not expected, is not
// closed.
bool ScriptedDetector::closed(std::uint16_t fileId) const
{
    auto const chunk = lastChunks_.find(fileId);
    auto const file = files_.find(fileId);
    return chunk != lastChunks_.end() && file != files_.end() &&
           chunk->second == std::pair<std::uint32_t, std::size_t>(std::uint32_t(file->second.size()), 0);
}

void ScriptedDetector::answer(test::ReceivedFrame const& frame)
{
    // Takes one record per frame and goes on while the record asks for more. If A has the flag and
    // B and C do not, the first frame gets A and B, the second C. Once the records run out, frames
    // stay unanswered.
    for (auto record = answers_.next(); record; record = record->more ? answers_.next() : std::nullopt) {
        auto const& bytes = record->bytes;
        switch (record->answer) {
        case Answer::NOTHING:
            break;
        case Answer::FRAME:
            // The first byte is the frame type and the rest the payload, so an empty record has no
            // type to send.
            if (!bytes.empty())
                device_.sendFrame(bytes[0], Bytes(bytes.begin() + 1, bytes.end()));
            break;
        case Answer::REPLY:
            reply(frame, control::Mode::INF, bytes);
            break;
        case Answer::ERROR:
            reply(frame, control::Mode::ERR, bytes);
            break;
        case Answer::WIRE:
            // Sent as a raw report, without the framing that sendFrame is there for, so the host's
            // decoder can meet malformed bytes.
            device_.hid().sendReport(bytes_of(bytes.data(), bytes.size()));
            break;
        }
    }
}

namespace {

// The control message a frame carries, directly or in a tunnel data frame, with its header whole.
struct CarriedMessage {
    // Points into the frame's payload, so the frame must outlive the message.
    std::uint8_t const* bytes;
    std::size_t length;
    // The tunnel data frame's first byte, for a message that came through the tunnel.
    std::optional<std::uint8_t> tunnel;
};

std::optional<CarriedMessage> control_message_of(test::ReceivedFrame const& frame)
{
    auto const& payload = frame.payload;
    CarriedMessage message{payload.data(), payload.size(), std::nullopt};
    // A tunnel frame puts its own byte and the inner frame type before the message. One that
    // carries another type falls through to the next test and is rejected there.
    if (frame.type == frame_type::TUNNEL_DATA && payload.size() >= 2 && payload[1] == frame_type::CONTROL) {
        message = {payload.data() + 2, payload.size() - 2, payload[0]};
    } else if (frame.type != frame_type::CONTROL) {
        return std::nullopt;
    }
    // Lets the callers read the whole header without checking the length again; a message with an
    // empty body still passes.
    if (message.length < control::HEADER_SIZE)
        return std::nullopt;
    return message;
}

} // namespace

// To the control message the frame carries; nothing to another frame.
void ScriptedDetector::reply(test::ReceivedFrame const& frame, control::Mode mode, Bytes const& body)
{
    auto const carried = control_message_of(frame);
    if (!carried)
        return;
    Bytes message;
    // Keeps the low four bits of the tunnel byte and clears the rest: 0x35 becomes 0x05.
    if (carried->tunnel)
        message = {std::uint8_t(*carried->tunnel & 0x0F), frame_type::CONTROL};
    // The answer keeps the request's group and the remaining header bytes, command number
    // included, and changes just the mode, so it matches the request.
    message.push_back(control::header_byte(mode, control::group_of_header(carried->bytes[0])));
    message.insert(message.end(), carried->bytes + 1, carried->bytes + control::HEADER_SIZE);
    message.insert(message.end(), body.begin(), body.end());
    device_.sendFrame(carried->tunnel ? frame_type::TUNNEL_DATA : frame_type::CONTROL, message);
}

// A chunk put directly on the pod, or on the module through the tunnel.
void ScriptedDetector::checkFilePut(test::ReceivedFrame const& frame)
{
    auto const carried = control_message_of(frame);
    if (!carried ||
        cvsw::v2::load_big_endian<std::uint16_t>(carried->bytes + 1) != control::command_id::FILE_PUT_LPD ||
        control::mode_of_header(carried->bytes[0]) != control::Mode::SET)
        return;
    cvsw::BigEndianByteExtractor body(carried->bytes + control::HEADER_SIZE,
                                      carried->length - control::HEADER_SIZE);
    auto const chunk = control::decode_command<control::FilePutLpdChunkCommand>(body, control::Mode::SET);
    // A chunk that does not decode is treated like one for an unknown file: both abort.
    auto const file = chunk ? files_.find(chunk->fileId) : files_.end();
    if (file == files_.end())
        std::abort();
    auto const& bytes = chunk->data.bytes;
    // The bounds are tested first, so the comparison stays inside the file. An empty chunk at the
    // very end passes, as the closing one must, and so does a chunk sent again.
    if (chunk->offset + bytes.size() > std::size_t(file->second.size()) ||
        (!bytes.empty() &&
         std::memcmp(bytes.data(), file->second.constData() + chunk->offset, bytes.size()) != 0))
        std::abort();
    // Overwrites the file's previous entry, since closed() looks at the latest chunk alone.
    lastChunks_[chunk->fileId] = {chunk->offset, bytes.size()};
}

} // namespace cvu::fuzz
