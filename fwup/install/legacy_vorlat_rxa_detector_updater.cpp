/*
 * Updates one module of an older pod-and-detector system through worker_, then identifies the
 * system again and turns what it finds into the final status. startUpdate refuses unsuitable
 * requests at once. After that the worker's callbacks drive the run: its failure goes straight to
 * end, its success goes through checkTheSystemAfterTheUpdate and judge, so a transfer that worked
 * can still end as FAILURE.
 */
#include "fwup/install/legacy_vorlat_rxa_detector_updater.h"

#include "fwup/contracts/detector_identifier.h"
#include "fwup/core/global_registries.h"
#include "fwup/firmware/legacy_system_update.h"

#include <QDebug>
#include <QList>
#include <QPointer>

namespace fwup {

namespace {

constexpr char WHERE[] = "legacy detector update";

} // namespace

LegacyVorlatRxaDetectorUpdater::LegacyVorlatRxaDetectorUpdater(
    DetectorType detectorType, cvsw::vorlat::ProductTypeId bootloaderProductType,
    cvsw::vorlat::ProductTypeId applicationProductType, SettingsRecordTable table,
    std::chrono::milliseconds chunkFirstTimeout, bool acceptSpeculative, Timing timing)
    : detectorType_(detectorType)
    , acceptSpeculative_(acceptSpeculative)
    , worker_(std::move(table), bootloaderProductType, applicationProductType, chunkFirstTimeout, timing)
{
}

bool LegacyVorlatRxaDetectorUpdater::startUpdate(ISystemIdentity const& identity, QString const& location,
                                                 ISystemUpdate const& update)
{
    if (identity.detectorType() != detectorType_)
        return false;
    // A matching detector type does not prove the concrete class, and the module records read
    // below belong to the legacy identity, so both arguments are checked by cast.
    auto const* legacyIdentity = dynamic_cast<LegacySystemIdentity const*>(&identity);
    if (!legacyIdentity || !dynamic_cast<LegacySystemUpdate const*>(&update))
        return false;
    auto const component = the_module_updated(update.versions());
    std::optional<RxaComponentIdentity> module;
    if (component == UpgradeableComponent::POD)
        module = legacyIdentity->podIdentity();
    else if (component == UpgradeableComponent::DETECTOR)
        module = legacyIdentity->detectorIdentity();
    // Stays empty when the component is neither the pod nor the detector. Refusing here, ahead of
    // the first signal, means listeners see no progress for an update that did not begin.
    if (!module) {
        qWarning() << NOT_ONE_MODULE_VERSION;
        return false;
    }
    emit updateProgress(false, 0);
    // The run's own copy: the final check needs it, whatever becomes of the caller's.
    auto const before = std::make_shared<LegacySystemIdentity const>(*legacyIdentity);
    return worker_.startUpdate(
        *before, *module, location, update,
        [this](unsigned char percent) { emit updateProgress(true, percent); },
        [this, before](QString const& foundLocation) {
            // The check waits for events, and this object can be deleted meanwhile. The guarded
            // pointer then turns null, so the failure handler does not call end on a destroyed
            // object.
            QPointer<LegacyVorlatRxaDetectorUpdater> const self(this);
            failing_on_exception(
                WHERE, [&] { checkTheSystemAfterTheUpdate(*before, foundLocation); },
                [&] {
                    if (self)
                        end(UpdaterStatus::FAILURE);
                });
        },
        [this] { end(UpdaterStatus::FAILURE); });
}

void LegacyVorlatRxaDetectorUpdater::checkTheSystemAfterTheUpdate(LegacySystemIdentity const& before,
                                                                  QString const& location)
{
    std::unique_ptr<ISystemIdentity> found;
    QPointer<LegacyVorlatRxaDetectorUpdater> const self(this);
    // A copy: an identification waits for events, during which the registry may change.
    for (auto const& identifier : QList(global_detector_identifier_registry())) {
        found = identifier->identifyDetector(location);
        // Nothing of this object may be touched once it is gone, so the check leaves without a
        // status.
        if (!self)
            return;
        // The first identifier that recognises the system wins, so registry order decides.
        if (found)
            break;
    }
    end(judge(before, found.get(), location));
}

// Physical identity is judged before type. For example, an identity assumed to be type A that now
// reports type B gives INCOMPLETE if it was speculative and acceptSpeculative_ is set, and FAILURE
// otherwise.
UpdaterStatus LegacyVorlatRxaDetectorUpdater::judge(LegacySystemIdentity const& before,
                                                    ISystemIdentity const* found,
                                                    QString const& location) const
{
    // Nothing to compare with: the update cannot be called a success.
    if (!found) {
        qWarning() << "After the update no system could be identified at" << location;
        return UpdaterStatus::FAILURE;
    }
    if (!found->isSameSystem(before)) {
        qWarning() << "After the update we found a system that isn't the same physical system.";
        return UpdaterStatus::FAILURE;
    }
    if (found->detectorType() == before.detectorType())
        return UpdaterStatus::SUCCESS;
    if (before.isSpeculative() && acceptSpeculative_) {
        qDebug() << "Looks like the previous update was a speculative update, entering";
        return UpdaterStatus::INCOMPLETE;
    }
    qDebug() << "Looking for" << detector_type_to_cstr(before.detectorType()) << "but found"
             << detector_type_to_cstr(found->detectorType());
    return UpdaterStatus::FAILURE;
}

void LegacyVorlatRxaDetectorUpdater::end(UpdaterStatus status)
{
    // The progress is closed before finished, so a listener that starts something new from
    // finished does not have its bar reset afterwards.
    emit updateProgress(false, 100);
    emit finished(status);
}

} // namespace fwup
