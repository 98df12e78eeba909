#include "tests/fwup/connection/connection_test_support.h"

#include <QCoreApplication>

namespace fwup::test {

bool pump_until(VorlatConnection& connection, std::function<bool()> const& done, int calls)
{
    for (int call = 0; call < calls && !done(); ++call) {
        connection.process();
        QCoreApplication::processEvents();
    }
    return done();
}

} // namespace fwup::test
