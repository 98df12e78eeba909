#pragma once

#include "fwup/core/version_checker.h"

namespace fwup {

// The newest software version a family supports on one detector type; 0.0.0 sets no limit.
struct SoftwareVersionLimit {
    DetectorType detectorType;
    Version highestSupported;

    bool isUnlimited() const { return highestSupported == Version{}; }
    SupportResult judge(Version const& version) const
    {
        return version > highestSupported ? SupportResult::NOT_SUPPORTED : SupportResult::SUPPORTED;
    }
};

// Judges the control-pod software that an identified system runs.
class MdSoftwareDetectorVersionChecker : public DetectorVersionChecker {
public:
    MdSoftwareDetectorVersionChecker(DetectorType detectorType, Version highestSupported);

    SupportResult checkSupport(ISystemIdentity const& identity) override;

private:
    SoftwareVersionLimit limit_;
};

// Judges one component of a firmware's version map; a firmware without it is always supported.
class ComponentFirmwareVersionChecker : public FirmwareVersionChecker {
public:
    SupportResult checkSupport(DetectorType type,
                               FirmwareUpdateStateMachine::AvailableFirmware const& firmware) override;

protected:
    ComponentFirmwareVersionChecker(UpgradeableComponent component, DetectorType detectorType,
                                    Version highestSupported);

private:
    UpgradeableComponent component_;
    SoftwareVersionLimit limit_;
};

class MdSoftwareFirmwareVersionChecker : public ComponentFirmwareVersionChecker {
public:
    MdSoftwareFirmwareVersionChecker(DetectorType detectorType, Version highestSupported);
};

// Judges the wireless-module software.
class BtSoftwareFirmwareVersionChecker : public ComponentFirmwareVersionChecker {
public:
    BtSoftwareFirmwareVersionChecker(DetectorType detectorType, Version highestSupported);
};

} // namespace fwup
