// A detector's answers, end to end: what it sends passes the HID endpoint, the frame codec, the connection
// with its control centres and the tunnel to the wireless module on its way to the Pellam identifier,
// and then to a file putter that puts a small file on it, as both run in the program. The detector
// answers each frame the program sends with the input's next records (fuzz/detector_conversation.h).
// Time is virtual (fuzz/virtual_clock.h): waits and time-outs pass at once, so an input takes the same
// course each time and a silent detector costs nothing. Neither conversation may need its outer limit
// to end, the putter puts nothing but the file's own bytes at their offsets, it reports one outcome, and
// success only after it has closed the file.
#include "cvsw/v2/byte_order.h"
#include "cvsw/vorlat/control/control_message.h"
#include "cvsw/vorlat/frame_portal.h"
#include "cvsw/vorlat/hid/hid_api.h"
#include "fuzz/detector_conversation.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/virtual_clock.h"
#include "tests/support/fake_hid_bus.h"
#include "tests/support/fake_vorlat_device.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

namespace {

using Bytes = std::vector<std::uint8_t>;
using cvu::fuzz::Answer;
using cvu::test::ReceivedFrame;
namespace control = cvsw::vorlat::control;
namespace frame_type = cvsw::vorlat::frame_type;

constexpr char OUTER_LIMIT_REACHED[] = "did not end within";

struct Setting {
    QTemporaryDir folder;
    QString filePath = folder.filePath(QStringLiteral("firmware.bin"));
    QByteArray file = cvu::fuzz::conversation_file();
    bool outerLimitReached = false;
};

Setting& setting()
{
    static int argc = 1;
    static char name[] = "fuzz_detector_conversation";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    static Setting instance;
    return instance;
}

// Only the waits that run out matter here; every other message is dropped.
void watch_for_outer_limits(QtMsgType, QMessageLogContext const&, QString const& message)
{
    if (message.contains(QLatin1String(OUTER_LIMIT_REACHED)))
        setting().outerLimitReached = true;
}

// The detector: answers from the input, and checks every piece of the file the program puts.
class ScriptedDetector {
public:
    ScriptedDetector(cvu::test::FakeHidBus& bus, std::uint8_t const* data, std::size_t size)
        : device_(bus, QStringLiteral("/dev/hidraw-fuzz"))
        , answers_(data, size)
    {
        device_.setFrameHandler([this](ReceivedFrame const& frame) {
            checkFilePut(frame);
            answer(frame);
        });
    }

    QString location() const { return device_.location(); }
    // The last File Put SET: its offset and length.
    std::optional<std::pair<std::uint32_t, std::size_t>> lastPiece;

private:
    void answer(ReceivedFrame const& frame)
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
                reply(frame, control::Mode::INF, bytes);
                break;
            case Answer::ERROR:
                reply(frame, control::Mode::ERR, bytes);
                break;
            case Answer::WIRE:
                device_.hid().sendReport(cvu::fuzz::bytes_of(bytes.data(), bytes.size()));
                break;
            }
        }
    }

    // To the control message the frame carries, directly or through the tunnel; nothing to another frame.
    void reply(ReceivedFrame const& frame, control::Mode mode, Bytes const& body)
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
        message.push_back(control::header_byte(mode, control::group_of_header(start[0])));
        message.insert(message.end(), start + 1, start + control::HEADER_SIZE);
        message.insert(message.end(), body.begin(), body.end());
        device_.sendFrame(tunnelled ? frame_type::TUNNEL_DATA : frame_type::CONTROL, message);
    }

    void checkFilePut(ReceivedFrame const& frame)
    {
        auto const& message = frame.payload;
        if (frame.type != frame_type::CONTROL || message.size() < control::HEADER_SIZE ||
            cvsw::v2::load_big_endian<std::uint16_t>(message.data() + 1) !=
                control::command_id::FILE_PUT_LPD ||
            control::mode_of_header(message[0]) != control::Mode::SET)
            return;
        cvsw::BigEndianByteExtractor body(message.data() + control::HEADER_SIZE,
                                          message.size() - control::HEADER_SIZE);
        auto const piece = control::decode_command<control::FilePutLpdChunkCommand>(body, control::Mode::SET);
        auto const& file = setting().file;
        if (!piece || piece->fileId != cvu::fuzz::CONVERSATION_FILE_ID)
            std::abort();
        auto const& bytes = piece->data.bytes;
        if (piece->offset + bytes.size() > std::size_t(file.size()) ||
            (!bytes.empty() &&
             std::memcmp(bytes.data(), file.constData() + piece->offset, bytes.size()) != 0))
            std::abort();
        lastPiece = {piece->offset, bytes.size()};
    }

    cvu::test::FakeVorlatDevice device_;
    cvu::fuzz::AnswerRecords answers_;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    cvu::fuzz::use_virtual_clock();
    cvu::fuzz::silence_logging();
    auto const& s = setting();
    cvu::fuzz::write_file(s.filePath, s.file);
    cvu::fuzz::register_conversation_support();
    qInstallMessageHandler(watch_for_outer_limits);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    auto& s = setting();
    s.outerLimitReached = false;
    {
        cvu::test::FakeHidBus bus;
        cvsw::vorlat::ScopedHidApiOverride const hid(bus);
        ScriptedDetector detector(bus, data, size);
        auto const end = cvu::fuzz::run_conversation(detector.location(), s.filePath);
        if (!end.putEnded || end.putOutcomes != 1)
            std::abort();
        auto const closed = std::pair<std::uint32_t, std::size_t>(std::uint32_t(s.file.size()), 0);
        if (end.putSucceeded && detector.lastPiece != closed)
            std::abort();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (s.outerLimitReached)
        std::abort();
    return 0;
}
