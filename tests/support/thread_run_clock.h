#pragma once

#include <QElapsedTimer>

#include <cstdint>

namespace cvu::test {

// The wall time since it started, less the time the calling thread stood ready to run while the machine gave
// its processors to others: how long the thread took, whatever else the machine was doing. Read only from the
// thread that made it. Where the system does not tell the waits, it is the wall time.
class ThreadRunClock {
public:
    ThreadRunClock();

    qint64 elapsedMs() const;

private:
    QElapsedTimer wall_;
    std::uint64_t startWaitNs_;
};

} // namespace cvu::test
