// What every worker on the shared machinery promises its owner, checked for each of them: one outcome per
// accepted run and never from inside start, a start while busy refused to the new caller alone, silence
// once destroyed, a new run from inside the outcome of the last one, and a cancel that ends a run. A
// worker whose run is one blocking call keeps the parts of it that such a call can.
#include "cvsw/security/key_material.h"
#include "fwup/connection/frame_handler.h"
#include "fwup/connection/vorlat_connection.h"
#include "fwup/conversation/user_login_agent.h"
#include "fwup/firmware/legacy_system_update.h"
#include "fwup/identification/rxa_and_tamber_system_identity.h"
#include "fwup/identification/vorlat_device_identifier.h"
#include "fwup/install/direct_connection_component_relocator.h"
#include "fwup/install/file_put_offset_getter.h"
#include "fwup/install/file_putter.h"
#include "fwup/install/firmware_upgrade_indicator.h"
#include "fwup/install/indirect_connection_component_relocator.h"
#include "fwup/install/rxa_bootloader_file_putter.h"
#include "fwup/install/software_reset_requesters.h"
#include "fwup/install/store_user_settings_record_coordinator.h"
#include "fwup/install/tamber_component_updater.h"
#include "fwup/install/tamber_file_putter.h"
#include "fwup/install/user_settings_record_storer.h"
#include "fwup/install/vorlat_rxa_detector_updater.h"
#include "tests/fwup/identification/legacy_module.h"
#include "tests/fwup/install/install_fixture.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace {

using cvu::test::DetectorOnBus;
using cvu::test::EmulatedControlPod;
using cvu::test::PodLink;
using cvu::test::TestFiles;
using Firmware = EmulatedControlPod::Firmware;
using Outcome = std::function<void()>;
namespace file_id = cvsw::corvane::file_id;

// How a test starts each worker for a run the pod answers; a run needs a few replies. A worker that sits
// on its owner's centre runs on a pod linked to that centre, one that holds its own link on the detector.
struct OnPodLink : TestFiles, PodLink {
    // Both environments offer the pod under this one name, so the contract fixtures can set it up
    // without knowing which link a worker runs on.
    EmulatedControlPod& unit() { return pod; }
};
struct OnDetector : TestFiles, DetectorOnBus {
    EmulatedControlPod& unit() { return detector.pod(); }
    // What the runs are given lives as long as the test.
    std::vector<std::shared_ptr<fwup::TamberComponentUpdate>> updates;
};

// Each Use struct for the started workers has the same shape, which the contract templates rely
// on: the Environment to inherit, the Worker type, prepare for the pod's state, make for the
// worker, and start, which turns the worker's own callbacks into the two plain outcomes. A new
// worker joins the contract with such a struct and an entry in the type lists below.
struct FilePutterUse {
    using Environment = OnPodLink;
    using Worker = fwup::FilePutter;
    static void prepare(EmulatedControlPod& pod) { pod.setOperatorLoggedIn(true); }
    static std::unique_ptr<Worker> make(OnPodLink& fixture)
    {
        return std::make_unique<Worker>(fixture.centre, 1024, 3, 500, 500);
    }
    static void start(Worker& worker, OnPodLink& fixture, Outcome const& onDone, Outcome const& onFailure)
    {
        // Progress is ignored here and in the other structs, since the contract counts outcomes
        // alone.
        worker.start(
            onDone, [](fwup::Percent) {}, onFailure,
            fixture.writeFile("image.bin", TestFiles::patterned(2500)), file_id::CONTROL_POD_FIRMWARE);
    }
};

// One template serves both reset requesters, as they are built and started with the same
// arguments.
template <typename Requester> struct ResetRequesterUse {
    using Environment = OnPodLink;
    using Worker = Requester;
    static void prepare(EmulatedControlPod&) {}
    static std::unique_ptr<Worker> make(OnPodLink& fixture)
    {
        return std::make_unique<Worker>(fixture.centre);
    }
    static void start(Worker& worker, OnPodLink&, Outcome const& onDone, Outcome const& onFailure)
    {
        worker.start(onDone, onFailure);
    }
};

struct OffsetGetterUse {
    using Environment = OnPodLink;
    using Worker = fwup::FilePutOffsetGetter;
    static void prepare(EmulatedControlPod& pod) { pod.setOperatorLoggedIn(true); }
    static std::unique_ptr<Worker> make(OnPodLink& fixture)
    {
        return std::make_unique<Worker>(fixture.centre);
    }
    static void start(Worker& worker, OnPodLink&, Outcome const& onDone, Outcome const& onFailure)
    {
        // The offset itself is dropped: a run that delivers one at all counts as done.
        worker.start([onDone](unsigned const&) { onDone(); }, onFailure, file_id::GRAPHICAL_ASSETS);
    }
};

struct IndicatorUse {
    using Environment = OnPodLink;
    using Worker = fwup::FirmwareUpgradeIndicator;
    static void prepare(EmulatedControlPod& pod) { pod.setFirmware(Firmware::APPLICATION); }
    static std::unique_ptr<Worker> make(OnPodLink& fixture)
    {
        return std::make_unique<Worker>(fixture.centre);
    }
    static void start(Worker& worker, OnPodLink&, Outcome const& onDone, Outcome const& onFailure)
    {
        // The reason for a failure is folded into the one plain failure the contract counts.
        worker.start(true, onDone, [onFailure](Worker::Failure) { onFailure(); });
    }
};

struct CoordinatorUse {
    using Environment = OnPodLink;
    using Worker = fwup::StoreUserSettingsRecordCoordinator;
    static void prepare(EmulatedControlPod& pod)
    {
        pod.setFirmware(Firmware::APPLICATION);
        pod.setOperatorLoggedIn(true);
        pod.setSettingsStoreStatuses({2});
    }
    static std::unique_ptr<Worker> make(OnPodLink& fixture)
    {
        return std::make_unique<Worker>(fixture.centre, fwup::SettingsStoreTiming{3, 500, 500, 20, 5});
    }
    static void start(Worker& worker, OnPodLink&, Outcome const& onDone, Outcome const& onFailure)
    {
        // The flag handed over on completion is ignored, so either value counts as done.
        worker.start([onDone](bool const&) { onDone(); }, onFailure, {6, 10, 0});
    }
};

// Serves the direct and the indirect relocator alike. Their run begins with relocate rather than
// start, and what they find is dropped, because the contract asks only whether and how often they
// answer.
template <typename Relocator> struct RelocatorUse {
    using Environment = OnDetector;
    using Worker = Relocator;
    static void prepare(EmulatedControlPod&) {}
    static std::unique_ptr<Worker> make(OnDetector&) { return std::make_unique<Worker>(30, 50); }
    static void start(Worker& worker, OnDetector& fixture, Outcome const& onDone, Outcome const& onFailure)
    {
        worker.relocate(
            fixture.detector.location(), DetectorOnBus::POD_SERIAL,
            [onDone](cvsw::vorlat::ProductTypeId, QString const&) { onDone(); }, onFailure);
    }
};

struct BootloaderFilePutterUse {
    using Environment = OnDetector;
    using Worker = fwup::RxaBootloaderFilePutter;
    static void prepare(EmulatedControlPod& pod) { pod.setFirmware(Firmware::BOOTLOADER); }
    static std::unique_ptr<Worker> make(OnDetector&)
    {
        return std::make_unique<Worker>(cvsw::vorlat::product_type::PELLAM_CONTROL_POD_BOOTLOADER,
                                        cvsw::vorlat::product_type::PELLAM_CONTROL_POD, 1000);
    }
    static void start(Worker& worker, OnDetector& fixture, Outcome const& onDone, Outcome const& onFailure)
    {
        // Each start brings a relocator of its own, so a refused second start shares none with the
        // run in progress.
        worker.start(
            std::make_shared<fwup::DirectConnectionComponentRelocator>(30, 50),
            {{file_id::CONTROL_POD_FIRMWARE, fixture.writeFile("cp.rxa", TestFiles::patterned(1500))}},
            DetectorOnBus::POD_SERIAL, fixture.detector.location(), [onDone](QString const&) { onDone(); },
            [](fwup::Percent) {}, onFailure, false);
    }
};

struct StorerUse {
    using Environment = OnDetector;
    using Worker = fwup::UserSettingsRecordStorer;
    static void prepare(EmulatedControlPod& pod) { pod.setSettingsStoreStatuses({2}); }
    static std::unique_ptr<Worker> make(OnDetector&)
    {
        return std::make_unique<Worker>(cvsw::vorlat::product_type::PELLAM_CONTROL_POD_BOOTLOADER,
                                        cvsw::vorlat::product_type::PELLAM_CONTROL_POD);
    }
    static void start(Worker& worker, OnDetector& fixture, Outcome const& onDone, Outcome const& onFailure)
    {
        fwup::SettingsRecordTable const table{{{{6, 11, 0}, {6, 255, 255}}, 2}};
        // As in the file putter for the bootloader, a new relocator goes with each start, and the
        // flag given on completion does not affect the count.
        worker.start(
            table, {6, 11, 0}, {6, 10, 0}, DetectorOnBus::POD_SERIAL, fixture.detector.location(),
            std::make_shared<fwup::DirectConnectionComponentRelocator>(30, 50), [onDone](bool) { onDone(); },
            onFailure);
    }
};

// One module of an older system: the pod, put through its bootloader from its application and found again.
struct LegacyModuleUpdaterUse {
    using Environment = OnDetector;
    using Worker = fwup::VorlatRxaDetectorUpdater;
    static void prepare(EmulatedControlPod& pod)
    {
        pod.setFilesForNewFirmware({file_id::CONTROL_POD_FIRMWARE});
    }
    static std::unique_ptr<Worker> make(OnDetector&)
    {
        return std::make_unique<Worker>(
            fwup::SettingsRecordTable{}, cvsw::vorlat::product_type::PELLAM_CONTROL_POD_BOOTLOADER,
            cvsw::vorlat::product_type::PELLAM_CONTROL_POD, std::chrono::milliseconds(1000),
            fwup::LegacyRxaUpdateTiming{30, 50, fwup::BootloaderFilePutTiming{100}});
    }
    // A refused start has no outcome of its own; the contract counts it as the caller's failure.
    static void start(Worker& worker, OnDetector& fixture, Outcome const& onDone, Outcome const& onFailure)
    {
        fwup::LegacySystemUpdate const update(fixture.writeFile("legacy.rxa", TestFiles::patterned(1500)),
                                              {{fwup::UpgradeableComponent::POD, {6, 0, 0}}});
        auto const module = cvu::test::legacy_module(DetectorOnBus::POD_SERIAL, {6, 1, 2}, 3, 4242);
        // As the detector's own identifier knows it, so that relocation finds it.
        fwup::RxaAndTamberSystemIdentity const system(std::nullopt, module,
                                                      fwup::DetectorType::PELLAM_MODEL_1);
        // The failure is counted here only when startUpdate returns false. If the worker also
        // called onFailure for a refused start, the second caller would count two failures where
        // the contract expects one.
        if (!worker.startUpdate(
                system, module, fixture.detector.location(), update, [](unsigned char) {},
                [onDone](QString const&) { onDone(); }, onFailure))
            onFailure();
    }
};

// Goes before the detector's location for the two Tamber workers. The file putter gets the joined
// text as its location, while the updater gets the location and the prefix as separate arguments.
QString const TUNNEL_PREFIX = QStringLiteral("TNLV3::1::OUT::0::");

struct TamberFilePutterUse {
    using Environment = OnDetector;
    using Worker = fwup::TamberFilePutter;
    static void prepare(EmulatedControlPod&) {}
    static std::unique_ptr<Worker> make(OnDetector&)
    {
        return std::make_unique<Worker>(cvsw::vorlat::product_type::NORDIC_BLUETOOTH_LE_GATEWAY, 3,
                                        fwup::TamberFilePutTiming{2, 2, {}});
    }
    static void start(Worker& worker, OnDetector& fixture, Outcome const& onDone, Outcome const& onFailure)
    {
        // One empty function fills all three progress callbacks of this worker.
        auto const noProgress = [](fwup::Percent) {
        };
        worker.start(
            std::make_shared<fwup::IndirectConnectionComponentRelocator>(30, 200),
            fixture.writeFile("cpuapp.upd", TestFiles::patterned(1500)), QString(), "serial",
            TUNNEL_PREFIX + fixture.detector.location(), [onDone](QString const&) { onDone(); }, noProgress,
            noProgress, noProgress, onFailure);
    }
};

struct TamberUpdaterUse {
    using Environment = OnDetector;
    using Worker = fwup::TamberComponentUpdater;
    static void prepare(EmulatedControlPod&) {}
    static std::unique_ptr<Worker> make(OnDetector&)
    {
        return std::make_unique<Worker>(cvsw::vorlat::product_type::NORDIC_BLUETOOTH_LE_GATEWAY, 3,
                                        std::make_shared<fwup::IndirectConnectionComponentRelocator>(30, 200),
                                        fwup::TamberUpdateTiming{5, 4, 20, {2, 2, {}}});
    }
    static void start(Worker& worker, OnDetector& fixture, Outcome const& onDone, Outcome const& onFailure)
    {
        // The module keeps its version: the images are its own again.
        auto const& tamber = fixture.detector.tamber().identity();
        auto update = std::make_shared<fwup::TamberComponentUpdate>(
            fwup::Version{tamber.softwareMajor, tamber.softwareMinor, tamber.softwarePatch});
        // The update supplies the file names and this loop fills both files. Each QFile closes at
        // the end of its pass, which writes the bytes out before the worker is started.
        for (auto const* file : {update->cpuAppFirmware.get(), update->cpuNetFirmware.get()}) {
            QFile out(file->fileName());
            out.open(QIODevice::WriteOnly);
            out.write(TestFiles::patterned(700));
        }
        // Added to a list rather than kept in a single slot, because a test may start twice: the
        // second start must not release the update that the first run still works on.
        fixture.updates.push_back(update);
        // This worker tells success and failure through one callback. False counts as failure, and
        // that includes the answer to a start refused because the worker is busy.
        worker.startUpdate(
            {}, fixture.detector.location(), *update, [](fwup::Percent) {},
            [onDone, onFailure](bool updated) { updated ? onDone() : onFailure(); }, TUNNEL_PREFIX);
    }
};

// The login handshake, or the logout, on the owner's centre. The agent is started by its target state and
// tells its one outcome through onFinished.
template <fwup::UserLoginAgent::LoginState TARGET> struct LoginAgentUse {
    using Environment = OnPodLink;
    using Worker = fwup::UserLoginAgent;
    static void prepare(EmulatedControlPod& pod)
    {
        pod.setFirmware(Firmware::APPLICATION);
        // The pod begins in the state the run is to change: with an operator logged in for the
        // logout, and with none for the login.
        pod.setOperatorLoggedIn(TARGET == Worker::ISSUE_SET_USER_LOGOUT);
    }
    static std::unique_ptr<Worker> make(OnPodLink& fixture)
    {
        return std::make_unique<Worker>(*fixture.centre);
    }
    static void start(Worker& worker, OnPodLink&, Outcome const& onDone, Outcome const& onFailure)
    {
        auto const password =
            cvsw::security::key_material(cvsw::security::KeyMaterialId::PELLAM_CONTROL_POD_OPERATOR_PASSWORD);
        // The agent takes its inputs and its callback as public members, so they are set before
        // start. A second start overwrites onFinished too, which means that a stray outcome of the
        // replaced run would be counted for the new caller.
        worker.password.assign(password.begin(), password.end());
        worker.logoutUser = cvsw::vorlat::control::UserRole::OPERATOR;
        worker.onFinished = [onDone, onFailure](bool ok) {
            ok ? onDone() : onFailure();
        };
        worker.start(TARGET);
    }
};

// Inherits the environment of the Use, so that the fixture itself is what make and start receive.
// Bases are destroyed after members, so the worker goes before the pod and the link it runs on.
template <typename Use> struct WorkerContract : testing::Test, Use::Environment {
    static constexpr int REPLY_DELAY_MS = 20;
    static constexpr int WAIT_LIMIT_MS = cvu::test::INSTALL_WAIT_LIMIT_MS;

    WorkerContract()
    {
        // The worker already exists at this point, since member initialisers run before the
        // constructor's body. prepare therefore sets the pod's state before the first run, but not
        // before the worker is made.
        Use::prepare(this->unit());
        // The delay keeps a run waiting for its replies, so a second start, a cancel or a
        // destruction right after start meets a worker that is still busy.
        this->unit().setReplyDelayMs(REPLY_DELAY_MS);
    }

    // The callbacks point back at the Count that made them. It must not be copied or moved in
    // place of the original once they are handed out, and it must outlive the runs that may call
    // them.
    struct Count {
        int done = 0;
        int failed = 0;
        int total() const { return done + failed; }
        Outcome onDone()
        {
            return [this] {
                ++done;
            };
        }
        Outcome onFailure()
        {
            return [this] {
                ++failed;
            };
        }
    };

    // Lets the event loop run for 20 * 20 = 400 ms, twenty reply delays, so that a late reply or a
    // second outcome has time to show up before the counts are checked.
    void settle() { QTest::qWait(20 * REPLY_DELAY_MS); }

    std::unique_ptr<typename Use::Worker> worker = Use::make(*this);
};

using RefusingWorkers =
    testing::Types<FilePutterUse, ResetRequesterUse<fwup::SoftwareResetToBootloaderRequester>,
                   ResetRequesterUse<fwup::SoftwareResetToApplicationRequester>, OffsetGetterUse,
                   IndicatorUse, CoordinatorUse, RelocatorUse<fwup::IndirectConnectionComponentRelocator>,
                   RelocatorUse<fwup::DirectConnectionComponentRelocator>, BootloaderFilePutterUse, StorerUse,
                   TamberFilePutterUse, TamberUpdaterUse, LegacyModuleUpdaterUse>;
using RestartingWorkers = testing::Types<LoginAgentUse<fwup::UserLoginAgent::ISSUE_GET_USER_STATUS>,
                                         LoginAgentUse<fwup::UserLoginAgent::ISSUE_SET_USER_LOGOUT>>;

// Joins two type lists into one, as testing::Types has no means of its own for it. Only the
// specialisation has a body: it unpacks both lists and puts their entries into a new one, so a
// worker is listed once and still runs in the common tests.
template <typename First, typename Second> struct Joined;
template <typename... First, typename... Second>
struct Joined<testing::Types<First...>, testing::Types<Second...>> {
    using Types = testing::Types<First..., Second...>;
};
using Workers = Joined<RefusingWorkers, RestartingWorkers>::Types;
TYPED_TEST_SUITE(WorkerContract, Workers);

TYPED_TEST(WorkerContract, OneOutcomePerRunAndNeverFromInsideStart)
{
    typename TestFixture::Count count;
    TypeParam::start(*this->worker, *this, count.onDone(), count.onFailure());
    // Checked before the test lets the event loop turn, so a count here could only come from
    // inside start.
    EXPECT_EQ(count.total(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return count.total() > 0; }, this->WAIT_LIMIT_MS));
    // The wait above stops at the first outcome. Settling before the exact comparison gives a
    // wrong second one time to arrive.
    this->settle();
    EXPECT_EQ(count.done, 1);
    EXPECT_EQ(count.failed, 0);
}

// A typed suite is bound to one list of types. This empty subclass gives the same fixture a second
// suite name, so its test can run for the refusing workers alone; the other empty subclasses below
// do the same for their lists.
template <typename Use> struct RefusingWorkerContract : WorkerContract<Use> {
};
TYPED_TEST_SUITE(RefusingWorkerContract, RefusingWorkers);

TYPED_TEST(RefusingWorkerContract, AStartWhileBusyIsRefusedToTheNewCallerAlone)
{
    typename TestFixture::Count first;
    typename TestFixture::Count second;
    TypeParam::start(*this->worker, *this, first.onDone(), first.onFailure());
    TypeParam::start(*this->worker, *this, second.onDone(), second.onFailure());
    // The refusal is told at once, from inside the second start. The promise that no outcome comes
    // from inside start holds for accepted runs only.
    EXPECT_EQ(second.failed, 1);
    EXPECT_EQ(first.total(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.total() > 0; }, this->WAIT_LIMIT_MS));
    this->settle();
    EXPECT_EQ(first.done, 1);
    // Checked again after the first run has ended: the refused caller must not hear of that run's
    // outcome as well.
    EXPECT_EQ(second.total(), 1);
}

TYPED_TEST(WorkerContract, ADestroyedWorkerStaysSilent)
{
    typename TestFixture::Count count;
    TypeParam::start(*this->worker, *this, count.onDone(), count.onFailure());
    // Destroyed while the pod's first reply is still delayed. Settling then lets the reply come in
    // when there is no worker left to take it.
    this->worker.reset();
    this->settle();
    EXPECT_EQ(count.total(), 0);
}

TYPED_TEST(WorkerContract, ANewRunMayStartFromTheOutcomeOfTheLast)
{
    typename TestFixture::Count second;
    int firstDone = 0;
    TypeParam::start(
        *this->worker, *this,
        [&] {
            ++firstDone;
            // Runs inside the first run's callback, so the worker must have left its busy state
            // before it calls out. A refusing worker that had not would fail this start, and the
            // check on second.done would catch it.
            TypeParam::start(*this->worker, *this, second.onDone(), second.onFailure());
        },
        [] {});
    // The first run's failure callback is empty: if that run fails, no second one starts and this
    // wait runs into its limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.total() > 0; }, this->WAIT_LIMIT_MS));
    this->settle();
    EXPECT_EQ(firstDone, 1);
    EXPECT_EQ(second.done, 1);
}

template <typename Use> struct CancellableWorkerContract : WorkerContract<Use> {
};
using CancellableWorkers = testing::Types<OffsetGetterUse>;
TYPED_TEST_SUITE(CancellableWorkerContract, CancellableWorkers);

TYPED_TEST(CancellableWorkerContract, CancelEndsARunInItsFailure)
{
    typename TestFixture::Count count;
    TypeParam::start(*this->worker, *this, count.onDone(), count.onFailure());
    this->worker->cancel();
    // The failure is told from inside cancel, before the event loop turns. The reply still under
    // way must then add nothing, which the count after settling shows.
    EXPECT_EQ(count.failed, 1);
    this->settle();
    EXPECT_EQ(count.total(), 1);
}

template <typename Use> struct SilentlyCancelledWorkerContract : WorkerContract<Use> {
};
using SilentlyCancelledWorkers = testing::Types<RelocatorUse<fwup::IndirectConnectionComponentRelocator>,
                                                RelocatorUse<fwup::DirectConnectionComponentRelocator>>;
TYPED_TEST_SUITE(SilentlyCancelledWorkerContract, SilentlyCancelledWorkers);

TYPED_TEST(SilentlyCancelledWorkerContract, CancelEndsARunWithoutAnOutcomeAndTheNextRunIsItsOwn)
{
    typename TestFixture::Count cancelled;
    typename TestFixture::Count next;
    TypeParam::start(*this->worker, *this, cancelled.onDone(), cancelled.onFailure());
    this->worker->cancel();
    // Started straight after the cancel, with no turn of the event loop between. The worker must
    // be free at once, and what is left of the cancelled run must not be counted to either caller.
    TypeParam::start(*this->worker, *this, next.onDone(), next.onFailure());
    ASSERT_TRUE(QTest::qWaitFor([&] { return next.total() > 0; }, this->WAIT_LIMIT_MS));
    this->settle();
    EXPECT_EQ(cancelled.total(), 0);
    EXPECT_EQ(next.done, 1);
}

// A second start restarts the handshake, as the device login agent wants of a slow one: the run it
// replaces ends without an outcome.
template <typename Use> struct RestartingWorkerContract : WorkerContract<Use> {
};
TYPED_TEST_SUITE(RestartingWorkerContract, RestartingWorkers);

TYPED_TEST(RestartingWorkerContract, AStartWhileBusyRestartsTheRunAndOnlyTheNewOneHasAnOutcome)
{
    typename TestFixture::Count replaced;
    typename TestFixture::Count restarted;
    TypeParam::start(*this->worker, *this, replaced.onDone(), replaced.onFailure());
    TypeParam::start(*this->worker, *this, restarted.onDone(), restarted.onFailure());
    // Neither start may tell an outcome from inside, neither for the run it begins nor for the one
    // it replaces, so both counts are added up.
    EXPECT_EQ(replaced.total() + restarted.total(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return restarted.total() > 0; }, this->WAIT_LIMIT_MS));
    this->settle();
    EXPECT_EQ(replaced.total(), 0);
    // Exactly one, not merely some: the agent has a single callback, so an outcome of the replaced
    // run would appear here as a second one.
    EXPECT_EQ(restarted.done, 1);
    EXPECT_EQ(restarted.failed, 0);
}

// A whole identification in one call on an open connection to the detector.
struct OnConnection : OnDetector {
    // Opened from the member initialiser, which works because the detector belongs to a base and
    // so exists before it.
    std::shared_ptr<fwup::VorlatConnection> connection =
        fwup::VorlatConnection::establishConnection(detector.location());
};

// A blocking worker has run in place of start, and its return value is the outcome. The struct
// also offers the late delay and heardReply, which the test of late replies needs.
struct DeviceIdentifierUse {
    using Environment = OnConnection;
    using Worker = fwup::VorlatDeviceIdentifier;
    // Later than a whole identification waits for its product type, resends and all.
    static constexpr int LATE_REPLY_MS = (2 + Worker::MAX_RESENDS) * int(Worker::REPLY_WAIT_MS);

    static std::unique_ptr<Worker> make(OnConnection&)
    {
        return std::make_unique<Worker>(
            QList<cvsw::vorlat::ProductTypeId>{cvsw::vorlat::product_type::PELLAM_CONTROL_POD});
    }
    static bool run(Worker& worker, OnConnection& fixture)
    {
        return worker.identifyDevice(*fixture.connection).has_value();
    }
    // Whether a reply has reached the worker since it was made.
    static bool heardReply(Worker const& worker) { return worker.identity().productType.has_value(); }
};

// The call is the run and its result the outcome, told once, from inside the call by its nature. Its wait
// processes events, so a call may come from inside it.
template <typename Use> struct BlockingWorkerContract : testing::Test, Use::Environment {
    static constexpr int REPLY_DELAY_MS = 20;

    // With the reply held back, the call has to wait and process events, which gives a timer the
    // chance to fire inside it.
    BlockingWorkerContract() { this->unit().setReplyDelayMs(REPLY_DELAY_MS); }
    bool run() { return Use::run(*worker, *this); }

    std::unique_ptr<typename Use::Worker> worker = Use::make(*this);
};

using BlockingWorkers = testing::Types<DeviceIdentifierUse>;
TYPED_TEST_SUITE(BlockingWorkerContract, BlockingWorkers);

TYPED_TEST(BlockingWorkerContract, ACallFromInsideTheWaitIsRefusedToThatCallerAlone)
{
    // Empty means that the nested call never ran, which a plain bool could not tell from a
    // refusal.
    std::optional<bool> nested;
    bool outerEnded = false;
    // A timer of zero fires only when events are processed, so it goes off during the wait of the
    // call below. The check on outerEnded confirms that it did not come later.
    QTimer::singleShot(0, [&] {
        nested = this->run();
        EXPECT_FALSE(outerEnded);
    });
    EXPECT_TRUE(this->run());
    outerEnded = true;
    ASSERT_TRUE(nested);
    EXPECT_FALSE(*nested);

    // The worker can be used again afterwards: neither the refusal nor the finished call leaves it
    // marked as busy.
    EXPECT_TRUE(this->run());
}

TYPED_TEST(BlockingWorkerContract, RepliesThatComeAfterTheCallEndedReachNobody)
{
    this->unit().setReplyDelayMs(TypeParam::LATE_REPLY_MS);
    // The pod answers only after the identification has given up, so the call ends without a
    // device.
    EXPECT_FALSE(this->run());

    // Someone else keeps pumping the connection while the late replies come in.
    struct : fwup::FrameHandler {
        int frames = 0;
        // Counts each frame whatever it holds, as only the arrival matters.
        void handleFrame(std::uint8_t, QByteArray const&) override { ++frames; }
    } arrived;
    QTimer pumping;
    // The call that read the connection is over, so the timer drives it instead and hands what
    // arrives to the counter. Timer and counter are both locals, and the timer, declared later, is
    // destroyed first.
    QObject::connect(&pumping, &QTimer::timeout, [&] { this->connection->process(arrived); });
    pumping.start(5);
    QTest::qWait(TypeParam::LATE_REPLY_MS);
    // Shows that the late replies really came in. Without it, the next check would also pass if
    // nothing had arrived at all.
    EXPECT_GT(arrived.frames, 0);
    EXPECT_FALSE(TypeParam::heardReply(*this->worker));
}

} // namespace
