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

std::optional<AnswerRecord> AnswerRecords::next()
{
    if (position_ + 2 > size_)
        return std::nullopt;
    std::uint8_t const what = data_[position_];
    std::size_t const length = std::min<std::size_t>(data_[position_ + 1], size_ - position_ - 2);
    std::uint8_t const* const bytes = data_ + position_ + 2;
    position_ += 2 + length;
    return AnswerRecord{static_cast<Answer>((what & ~MORE_ANSWERS) % ANSWER_KINDS),
                        (what & MORE_ANSWERS) != 0,
                        {bytes, bytes + length}};
}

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
    for (int i = 0; i < FILE_BYTES; ++i)
        file[i] = char(i * 7 + i / 256);
    return file;
}

void register_conversation_support()
{
    fwup::vorlat_connection_mechanism_factory_registry().append(
        QSharedPointer<fwup::HidConnectionMechanismFactory>::create());
    static cvu::test::RegisteredPasswordGenerators const generators;
}

ConversationEnd run_conversation(QString const& location, QString const& filePath)
{
    {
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
    fwup::FilePutter putter(centre, Bootloader::CHUNK_SIZE, Bootloader::CHUNK_ATTEMPTS,
                            Bootloader::CHUNK_RESEND_TIMEOUT_MS, Bootloader::CHUNK_RESEND_TIMEOUT_MS);
    putter.start(
        [&end] {
            ++end.putOutcomes;
            end.putSucceeded = true;
        },
        [](fwup::Percent) {}, [&end] { ++end.putOutcomes; }, filePath, CONVERSATION_FILE_ID);
    auto const pump = [&connection] {
        connection->process();
    };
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
    device_.setFrameHandler([this](test::ReceivedFrame const& frame) {
        checkFilePut(frame);
        answer(frame);
    });
}

bool ScriptedDetector::closed(std::uint16_t fileId) const
{
    auto const piece = lastPieces_.find(fileId);
    auto const file = files_.find(fileId);
    return piece != lastPieces_.end() && file != files_.end() &&
           piece->second == std::pair<std::uint32_t, std::size_t>(std::uint32_t(file->second.size()), 0);
}

void ScriptedDetector::answer(test::ReceivedFrame const& frame)
{
    for (auto record = answers_.next(); record; record = record->more ? answers_.next() : std::nullopt) {
        auto const& bytes = record->bytes;
        switch (record->answer) {
        case Answer::NOTHING:
            break;
        case Answer::FRAME:
            if (!bytes.empty())
                device_.sendFrame(bytes[0], Bytes(bytes.begin() + 1, bytes.end()));
            break;
        case Answer::REPLY:
            reply(frame, false, bytes);
            break;
        case Answer::ERROR:
            reply(frame, true, bytes);
            break;
        case Answer::WIRE:
            device_.hid().sendReport(bytes_of(bytes.data(), bytes.size()));
            break;
        }
    }
}

// To the control message the frame carries, directly or through the tunnel; nothing to another frame.
void ScriptedDetector::reply(test::ReceivedFrame const& frame, bool error, Bytes const& body)
{
    Bytes message;
    auto start = frame.payload.begin();
    if (frame.type == frame_type::TUNNEL_DATA && frame.payload.size() >= 2 &&
        frame.payload[1] == frame_type::CONTROL) {
        message = {std::uint8_t(frame.payload[0] & 0x0F), frame_type::CONTROL};
        start += 2;
    } else if (frame.type != frame_type::CONTROL) {
        return;
    }
    if (frame.payload.end() - start < std::ptrdiff_t(control::HEADER_SIZE))
        return;
    bool const tunnelled = !message.empty();
    auto const mode = error ? control::Mode::ERR : control::Mode::INF;
    message.push_back(control::header_byte(mode, control::group_of_header(start[0])));
    message.insert(message.end(), start + 1, start + control::HEADER_SIZE);
    message.insert(message.end(), body.begin(), body.end());
    device_.sendFrame(tunnelled ? frame_type::TUNNEL_DATA : frame_type::CONTROL, message);
}

// A piece put directly on the pod, or on the module through the tunnel.
void ScriptedDetector::checkFilePut(test::ReceivedFrame const& frame)
{
    auto start = frame.payload.begin();
    if (frame.type == frame_type::TUNNEL_DATA && frame.payload.size() >= 2 &&
        frame.payload[1] == frame_type::CONTROL)
        start += 2;
    else if (frame.type != frame_type::CONTROL)
        return;
    auto const length = static_cast<std::size_t>(frame.payload.end() - start);
    auto const* message = &*start;
    if (length < control::HEADER_SIZE ||
        cvsw::v2::load_big_endian<std::uint16_t>(message + 1) != control::command_id::FILE_PUT_LPD ||
        control::mode_of_header(message[0]) != control::Mode::SET)
        return;
    cvsw::BigEndianByteExtractor body(message + control::HEADER_SIZE, length - control::HEADER_SIZE);
    auto const piece = control::decode_command<control::FilePutLpdChunkCommand>(body, control::Mode::SET);
    auto const file = piece ? files_.find(piece->fileId) : files_.end();
    if (file == files_.end())
        std::abort();
    auto const& bytes = piece->data.bytes;
    if (piece->offset + bytes.size() > std::size_t(file->second.size()) ||
        (!bytes.empty() &&
         std::memcmp(bytes.data(), file->second.constData() + piece->offset, bytes.size()) != 0))
        std::abort();
    lastPieces_[piece->fileId] = {piece->offset, bytes.size()};
}

} // namespace cvu::fuzz
