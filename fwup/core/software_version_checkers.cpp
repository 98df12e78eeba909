/*
 * Decides whether software versions lie within a fixed limit for one detector type. One checker
 * reads the version from an identified system, the other from an available firmware, and both
 * leave the comparison to SoftwareVersionLimit. Each first rules out other detector types, then
 * accepts everything when no limit is set, and only then looks up a version. The two derived
 * firmware checkers merely choose the component.
 */
#include "fwup/core/software_version_checkers.h"

#include <QDebug>

namespace fwup {

MdSoftwareDetectorVersionChecker::MdSoftwareDetectorVersionChecker(DetectorType detectorType,
                                                                   Version highestSupported)
    : limit_{detectorType, highestSupported}
{
}

SupportResult MdSoftwareDetectorVersionChecker::checkSupport(ISystemIdentity const& identity)
{
    if (identity.detectorType() != limit_.detectorType)
        return SupportResult::NOT_APPLICABLE;
    // Comes before the lookup, so without a limit a system that reports no control pod is still
    // SUPPORTED and logs nothing.
    if (limit_.isUnlimited())
        return SupportResult::SUPPORTED;
    auto const versions = identity.versions();
    auto const controlPod = versions.constFind(UpgradeableComponent::CONTROL_POD_SOFTWARE);
    if (controlPod == versions.cend()) {
        qCritical().noquote() << QStringLiteral("Expected to find a Control Pod version for system ") +
                                     QString::fromUtf8(detector_type_display_name(limit_.detectorType));
        return SupportResult::NOT_APPLICABLE;
    }
    // The limit itself is included: with 6.2.0 as the highest, 6.2.0 is SUPPORTED and 6.2.1 is
    // NOT_SUPPORTED.
    return limit_.judge(*controlPod);
}

ComponentFirmwareVersionChecker::ComponentFirmwareVersionChecker(UpgradeableComponent component,
                                                                 DetectorType detectorType,
                                                                 Version highestSupported)
    : component_(component)
    , limit_{detectorType, highestSupported}
{
}

SupportResult
ComponentFirmwareVersionChecker::checkSupport(DetectorType type,
                                              FirmwareUpdateStateMachine::AvailableFirmware const& firmware)
{
    if (type != limit_.detectorType)
        return SupportResult::NOT_APPLICABLE;
    if (limit_.isUnlimited())
        return SupportResult::SUPPORTED;
    // value() yields 0.0.0 for an absent component, which is never above the limit, so no separate
    // check is needed.
    return limit_.judge(firmware.versions.value(component_));
}

MdSoftwareFirmwareVersionChecker::MdSoftwareFirmwareVersionChecker(DetectorType detectorType,
                                                                   Version highestSupported)
    : ComponentFirmwareVersionChecker(UpgradeableComponent::CONTROL_POD_SOFTWARE, detectorType,
                                      highestSupported)
{
}

BtSoftwareFirmwareVersionChecker::BtSoftwareFirmwareVersionChecker(DetectorType detectorType,
                                                                   Version highestSupported)
    : ComponentFirmwareVersionChecker(UpgradeableComponent::WIRELESS_MODULE_SOFTWARE, detectorType,
                                      highestSupported)
{
}

} // namespace fwup
