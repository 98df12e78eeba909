/*
 * Updates a module in two steps, storing the user settings and then putting the firmware, joined
 * by events on pump_. startUpdate checks the request, claims run_, arms the pump and starts the
 * settings storer, whose outcome is posted as PUT_FIRMWARE or FAIL. work() takes the events: it
 * starts the file putter, whose outcome comes back as DONE or FAIL, and ends the run. Both steps
 * use the same relocator, which has to be told the expected system before the first of them
 * starts.
 */
#include "fwup/install/vorlat_rxa_detector_updater.h"

#include "fwup/firmware/legacy_system_update.h"
#include "fwup/identification/hid_port_path.h"

#include <QDebug>
#include <QFile>

#include <utility>

namespace fwup {

namespace {

constexpr char WHERE[] = "legacy module update";

// A component missing from the map and one listed with the default version both count as not
// present.
bool is_present(ComponentVersions const& versions, UpgradeableComponent component)
{
    return versions.value(component, Version{}) != Version{};
}

} // namespace

std::optional<UpgradeableComponent> the_module_updated(ComponentVersions const& versions)
{
    bool const pod = is_present(versions, UpgradeableComponent::POD);
    bool const detector = is_present(versions, UpgradeableComponent::DETECTOR);
    // Equal flags cover both refused cases, two modules and none.
    if (pod == detector)
        return std::nullopt;
    return pod ? UpgradeableComponent::POD : UpgradeableComponent::DETECTOR;
}

// The relocator is made once and shared: in each run the settings storer and the file putter both
// get a pointer to this same object.
VorlatRxaDetectorUpdater::VorlatRxaDetectorUpdater(SettingsRecordTable table,
                                                   cvsw::vorlat::ProductTypeId bootloaderProductType,
                                                   cvsw::vorlat::ProductTypeId applicationProductType,
                                                   std::chrono::milliseconds chunkFirstTimeout, Timing timing)
    : table_(std::move(table))
    , relocator_(std::make_shared<DirectConnectionComponentRelocator>(timing.relocationRetries,
                                                                      timing.relocationIntervalMs))
    , bootloaderFilePutter_(bootloaderProductType, applicationProductType,
                            static_cast<std::uint64_t>(chunkFirstTimeout.count()), timing.put)
    , settingsStorer_(bootloaderProductType, applicationProductType, timing.settings)
{
}

bool VorlatRxaDetectorUpdater::startUpdate(ISystemIdentity const& system, RxaComponentIdentity const& module,
                                           QString const& location, ISystemUpdate const& update,
                                           std::function<void(unsigned char)> const& onProgress,
                                           std::function<void(QString const&)> const& onDone,
                                           std::function<void()> const& onFailure)
{
    require_callbacks("Handler functors can not be null", onProgress, onDone, onFailure);
    // The pointer form of the cast gives null for another kind of update, where a cast to a
    // reference would throw.
    auto const* legacyUpdate = dynamic_cast<LegacySystemUpdate const*>(&update);
    if (!legacyUpdate)
        return false;
    auto const& path = legacyUpdate->firmwarePath();
    if (!QFile::exists(path)) {
        qWarning() << "Caught request to perform update with non-existant firmware:" << path;
        return false;
    }
    auto const versions = legacyUpdate->versions();
    auto const component = the_module_updated(versions);
    if (!component) {
        qWarning() << NOT_ONE_MODULE_VERSION;
        return false;
    }
    // Refused without an outcome, as every other refusal of a start.
    if (!run_.begin([] {}, "Attempt to start while busy"))
        return false;
    // Pump and relocator are touched only after run_.begin has accepted, so a refused start leaves
    // those of the running update alone.
    pump_.clear();
    relocator_->expectSystem(system, hid_port_path(location));
    // Copies the strings and callbacks, because the events are worked on after startUpdate has
    // returned and the caller's references may be gone.
    Run const run{module.serialNumber, location, path, onProgress, onDone, onFailure};
    auto const fail = [this, onFailure] {
        cleanUp();
        tell(WHERE, onFailure);
    };
    // The pump is armed before the storer starts, as the storer may report that no store is needed
    // before its start returns. That report and a completed store both post PUT_FIRMWARE.
    pump_.arm(
        {}, [this, run](int event) { work(event, run); }, fail);
    // Settings the older software cannot read must be stored first: without them nothing is installed.
    settingsStorer_.start(table_, module.softwareVersion.value_or(Version{}), versions.value(*component),
                          module.serialNumber, location, std::shared_ptr<IComponentRelocator>(relocator_),
                          pump_.poster(PUT_FIRMWARE), pump_.forThisRun([this] {
                              qCritical() << "The user settings were not stored: the module is not updated";
                              pump_.post(FAIL);
                          }));
    return true;
}

void VorlatRxaDetectorUpdater::work(int event, Run const& run)
{
    switch (event) {
    case PUT_FIRMWARE:
        // From the location the run began at: the storer finds the module again on its own.
        bootloaderFilePutter_.start(
            std::shared_ptr<IComponentRelocator>(relocator_),
            {{cvsw::corvane::file_id::CONTROL_POD_FIRMWARE, run.firmwarePath}}, run.serialNumber,
            run.location, pump_.forThisRun([this](QString const& location) {
                // The event is a bare int, so the location waits in a member until DONE is worked
                // on.
                foundLocation_ = location;
                pump_.post(DONE);
            }),
            pump_.forThisRun([onProgress = run.onProgress](Percent percent) { onProgress(percent.value()); }),
            pump_.poster(FAIL), true);
        break;
    case DONE: {
        // The callback gets a local copy, since it may start another run, which can change
        // foundLocation_.
        auto const location = foundLocation_;
        cleanUp();
        tell(WHERE, run.onDone, location);
        break;
    }
    case FAIL:
        cleanUp();
        tell(WHERE, run.onFailure);
        break;
    default:
        break;
    }
}

// Comes before the callback is told in each outcome: run_.end() frees the run, so that the
// callback can start the next update without being refused as busy.
void VorlatRxaDetectorUpdater::cleanUp()
{
    pump_.stop();
    run_.end();
}

} // namespace fwup
