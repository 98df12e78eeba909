#pragma once

#include <QStringList>

namespace fwup {

// Lists the location strings of the detectors present now; the same detector gives the same string on
// consecutive calls, since the state machine compares the lists between polls.
class DetectorLocator {
public:
    virtual ~DetectorLocator() = default;
    virtual QStringList getConnectedDetectors() = 0;
};

} // namespace fwup
