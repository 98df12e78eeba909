#include "cvsw/vorlat/control_centre.h"
#include "fuzz/control_commands.h"
#include "tests/support/vorlat_test_doubles.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

class SilentListener final : public cvsw::vorlat::ControlListener {
public:
    void handlerReplaced(cvsw::vorlat::control::Group, std::uint16_t) override {}
    void groupOutOfRange(cvsw::vorlat::control::Group) override {}
    void unhandledMessage(cvsw::vorlat::control::Group, std::uint16_t) override {}
    void malformedMessage() override {}
};

template <typename Cmd> Bytes encode(Cmd const& command)
{
    Bytes bytes;
    cvsw::EndianInserter out(bytes);
    cvsw::vorlat::control::encode_command(command, out);
    return bytes;
}

// A decoded record encodes to a message that decodes back to the same record; for a command without
// bool fields (which read any byte but 0 as true and write 1), outside ERR that message is where the
// received one began.
template <typename Cmd>
void register_checker(cvsw::vorlat::ControlCentre& centre, Bytes const& message, bool keepsBytes = true)
{
    centre.setHandler<Cmd>([&message, keepsBytes](std::unique_ptr<Cmd>&& command) {
        Bytes const encoded = encode(*command);
        cvsw::BigEndianByteExtractor in(encoded.data() + cvsw::vorlat::control::HEADER_SIZE,
                                        encoded.size() - cvsw::vorlat::control::HEADER_SIZE);
        auto const again = cvsw::vorlat::control::decode_command<Cmd>(in, command->mode);
        if (!again || encode(*again) != encoded)
            std::abort();
        if (keepsBytes && command->mode != cvsw::vorlat::control::Mode::ERR &&
            (encoded.size() > message.size() || !std::equal(encoded.begin(), encoded.end(), message.begin())))
            std::abort();
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    Bytes const message(data, data + size);
    SilentListener listener;
    auto centre = std::make_shared<cvsw::vorlat::ControlCentre>();
    centre->setListener(&listener);
    // Every command of the control library, so that each id reaches the decoder of its replies.
    cvu::fuzz::for_each_control_command(
        [&]<typename Cmd>(bool hasBools) { register_checker<Cmd>(*centre, message, !hasBools); });

    // Through the outbound queue and back in, as a link would carry it.
    centre->queueMessage(message);
    cvu::test::CountingNotifier notifier;
    cvsw::vorlat::BasicStdVectorBuffer<> frame;
    std::uint8_t type = 0;
    if (!centre->takeOutboundFrame(notifier, type, frame) || frame.size() != size)
        std::abort();
    centre->dispatch(frame.data(), frame.size());
    return 0;
}
