#pragma once

#include "cvsw/vorlat/control/file_transfer_commands.h"
#include "fwup/conversation/device_info_getters.h"
#include "fwup/install/component_relocator.h"
#include "fwup/install/file_put_offset_getter.h"
#include "fwup/install/file_put_worker.h"
#include "fwup/install/software_reset_requesters.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <utility>

namespace fwup {

using FileList = std::list<std::pair<cvsw::corvane::FileId, QString>>;

struct BootloaderFilePutTiming {
    // The application takes a while to start after the reset before it is searched for.
    static constexpr int APPLICATION_START_WAIT_MS = 5000;

    int applicationStartWaitMs = APPLICATION_START_WAIT_MS;
    UserLoginTiming login = {};
};

// Puts a list of files on a control pod through its bootloader: learns which firmware runs, logs in,
// makes sure the bootloader runs with no partial transfer pending (restarting the pod into it and finding
// it again where needed), puts every file, optionally restarts the pod into its application and finds it
// there, and reports where the pod answers at the end, with one percentage over the bytes of all files.
class RxaBootloaderFilePutter : private FilePutWorker {
public:
    static constexpr int PUMP_INTERVAL_MS = 10;
    static constexpr std::uint16_t CHUNK_SIZE = 1024;
    static constexpr unsigned CHUNK_ATTEMPTS = 3;
    static constexpr std::uint64_t CHUNK_RESEND_TIMEOUT_MS = 250;
    static constexpr unsigned PRODUCT_TYPE_ATTEMPTS = 10;
    static constexpr std::uint64_t PRODUCT_TYPE_FIRST_TIMEOUT_MS = 250;
    static constexpr std::uint64_t PRODUCT_TYPE_RESEND_TIMEOUT_MS = 1000;
    // A reset whose request went unanswered and left the pod where it was is asked for this many more
    // times, as often as a chunk is resent: each of the two resets of a run on its own.
    static constexpr unsigned RESET_REPEATS = CHUNK_ATTEMPTS - 1;

    using Timing = BootloaderFilePutTiming;

    RxaBootloaderFilePutter(cvsw::vorlat::ProductTypeId bootloaderProductType,
                            cvsw::vorlat::ProductTypeId applicationProductType,
                            std::uint64_t chunkFirstTimeoutMs, Timing timing = {});

    // Exactly one of onDone (with the pod's location at the end) and onFailure follows; a start while a run
    // goes on calls this onFailure at once. Throws std::invalid_argument for an empty callback.
    void start(std::shared_ptr<IComponentRelocator>&& relocator, FileList files, QString const& systemSerial,
               QString const& location, std::function<void(QString const&)> const& onDone,
               std::function<void(Percent)> const& onProgress, std::function<void()> const& onFailure,
               bool resetToApplicationAfter);
    using FilePutWorker::lastSeenLocation;

private:
    enum Event : int {
        LOG_IN_TO_BOOTLOADER = 0,
        LOG_IN_TO_APPLICATION = 1,
        CHECK_NEXT_OFFSET = 2,
        RESET_TO_BOOTLOADER = 3,
        RELOCATE_BOOTLOADER = 4,
        RELOCATE_APPLICATION = 5,
        LOG_IN_AFTER_RELOCATION = 6,
        PUT_NEXT_FILE = 7,
        RESET_TO_APPLICATION = 8,
    };
    struct Run {
        std::function<void(Percent)> onProgress;
        QString systemSerial;
        QString startLocation;
        bool resetToApplicationAfter;
    };

    void work(int event, Run const& run);
    void relocate(Run const& run, bool application);
    void putNextFile(Run const& run);
    void reportProgress(Run const& run, Percent filePercent, std::uint64_t fileSize);
    void invalidProductType(cvsw::vorlat::ProductTypeId productType);
    template <typename Requester>
    bool resetUnheard(Requester const& requester, unsigned& repeatsLeft, bool restarted);

    cvsw::vorlat::ProductTypeId bootloaderProductType_;
    cvsw::vorlat::ProductTypeId applicationProductType_;
    int applicationStartWaitMs_;
    FilePutOffsetGetter offsetGetter_;
    FileList files_;
    std::list<cvsw::corvane::FileId> offsetChecks_;
    std::uint64_t bytesOfCompleteFiles_ = 0;
    std::uint64_t totalBytes_ = 0;
    ProductTypeGetter productTypeGetter_;
    SoftwareResetToBootloaderRequester resetToBootloaderRequester_;
    SoftwareResetToApplicationRequester resetToApplicationRequester_;
    unsigned bootloaderResetRepeatsLeft_ = 0;
    unsigned applicationResetRepeatsLeft_ = 0;
};

} // namespace fwup
