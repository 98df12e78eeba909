// A whole installation, as the program runs one through the Pellam family's updater, against a detector
// that answers each frame the program sends with the input's next records (fuzz/detector_conversation.h):
// the upgrade indicator, the settings check and store, the pod's bootloader putter and its offset getter,
// the Tamber updater and its putter, both relocators, the validity read and the verdict. The first input
// byte chooses the path: the pod found in its application (even) or in its bootloader (odd). Time is
// virtual (fuzz/virtual_clock.h), at the program's own timings. Every input must end in a bounded number
// of virtual seconds with exactly one verdict; the chunks put are only the files' own bytes at their
// offsets; and a success comes only after every file of the path was closed.
#include "cvsw/vorlat/hid/hid_api.h"
#include "fuzz/detector_installation.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/virtual_clock.h"
#include "fwup/core/updater_status.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>

namespace {

// Far above the longest run the updater's bounded steps allow, and far below the outer wait.
constexpr std::chrono::hours LONGEST_INSTALLATION{1};

QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "fuzz_detector_installation";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    cvu::fuzz::use_virtual_clock();
    cvu::fuzz::silence_logging();
    application();
    cvu::fuzz::installation_inputs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size == 0)
        return 0;
    auto const path =
        data[0] % 2 == 0 ? cvu::fuzz::InstallationPath::APPLICATION : cvu::fuzz::InstallationPath::BOOTLOADER;
    auto const& files = cvu::fuzz::installation_inputs().files;
    {
        cvu::test::FakeHidBus bus;
        cvsw::vorlat::ScopedHidApiOverride const hid(bus);
        cvu::fuzz::ScriptedDetector detector(bus, data + 1, size - 1, files);
        auto const end = cvu::fuzz::run_installation(path, detector.location());
        if (!end.started || end.verdicts != 1 || end.took > LONGEST_INSTALLATION)
            std::abort();
        if (end.status == static_cast<int>(fwup::UpdaterStatus::SUCCESS))
            for (auto const& [id, file] : files)
                if (!detector.closed(id))
                    std::abort();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
