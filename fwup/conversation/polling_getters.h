#pragma once

#include "cvsw/vorlat/control/readiness_commands.h"
#include "fwup/conversation/polling_device_info_getter.h"

#include <cstdint>

namespace fwup {

// The product model, 1 to 254. 0 means not known yet and is asked again; 255 (no valid model) and
// a model still unknown at the poll limit fail.
class ProductModelGetter final
    : public PollingDeviceInfoGetter<cvsw::vorlat::control::ProductModelCommand, unsigned char> {
public:
    using PollingDeviceInfoGetter::PollingDeviceInfoGetter;

private:
    void handleReply(cvsw::vorlat::control::ProductModelCommand const& reply) override;
};

// Whether the unit's check of its upgradeable components is complete, with its valid flags and mask.
// An incomplete check is asked again; at the poll limit it is the result, marked incomplete.
class UpgradeableComponentValidityGetter final
    : public PollingDeviceInfoGetter<cvsw::vorlat::control::UpgradeableComponentValidityCommand, bool,
                                     unsigned int, unsigned int> {
public:
    using PollingDeviceInfoGetter::PollingDeviceInfoGetter;

private:
    void handleReply(cvsw::vorlat::control::UpgradeableComponentValidityCommand const& reply) override;
};

} // namespace fwup
