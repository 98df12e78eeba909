/*
 * Pumps a connection until a condition holds or the time is up, testing it once more at the end so
 * that a late success still counts.
 */
#include "tests/fwup/connection/connection_test_support.h"

#include <QDeadlineTimer>
#include <QTest>

namespace fwup::test {

bool pump_until(VorlatConnection& connection, std::function<bool()> const& done, int timeoutMs)
{
    QDeadlineTimer const deadline(timeoutMs);
    while (!done() && !deadline.hasExpired()) {
        connection.process();
        if (!done())
            QTest::qWait(1);
    }
    return done();
}

} // namespace fwup::test
