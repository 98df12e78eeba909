#pragma once

#include "fwup/contracts/system_update.h"

#include <QString>

#include <utility>

namespace fwup {

// One firmware file for one module of an older pod-and-detector system: the pod (component 0) or the
// detector (component 1), whichever of the two the version map holds.
class LegacySystemUpdate : public ISystemUpdate {
public:
    LegacySystemUpdate(QString firmwarePath, ComponentVersions versions)
        : firmwarePath_(std::move(firmwarePath))
        , versions_(std::move(versions))
    {
    }

    ComponentVersions versions() const override { return versions_; }
    QString const& firmwarePath() const { return firmwarePath_; }

private:
    QString firmwarePath_;
    ComponentVersions versions_;
};

} // namespace fwup
