// A detector's answers, end to end: what it sends passes the HID endpoint, the frame codec, the connection
// with its control centres and the tunnel to the wireless module on its way to the Pellam identifier,
// and then to a file putter that puts a small file on it, as both run in the program. The detector
// answers each frame the program sends with the input's next records (fuzz/detector_conversation.h).
// Time is virtual (fuzz/virtual_clock.h): waits and time-outs pass at once, so an input takes the same
// course each time and a silent detector costs nothing. Neither conversation may need its outer limit
// to end, the putter puts nothing but the file's own bytes at their offsets, it reports one outcome, and
// success only after it has closed the file.
#include "cvsw/vorlat/hid/hid_api.h"
#include "fuzz/detector_conversation.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/virtual_clock.h"
#include "tests/support/fake_hid_bus.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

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
        cvu::fuzz::ScriptedDetector detector(bus, data, size, {{cvu::fuzz::CONVERSATION_FILE_ID, s.file}});
        auto const end = cvu::fuzz::run_conversation(detector.location(), s.filePath);
        if (!end.putEnded || end.putOutcomes != 1)
            std::abort();
        if (end.putSucceeded && !detector.closed(cvu::fuzz::CONVERSATION_FILE_ID))
            std::abort();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (s.outerLimitReached)
        std::abort();
    return 0;
}
