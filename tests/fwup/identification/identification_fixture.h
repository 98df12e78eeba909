#pragma once

#include "fwup/connection/connection_mechanism.h"
#include "fwup/connection/hid_connection_mechanism_factory.h"
#include "fwup/connection/vorlat_connection.h"
#include "fwup/core/nested_wait.h"
#include "fwup/identification/rxa_component_identifier.h"
#include "tests/support/emulated_pellam_detector.h"
#include "tests/support/fake_hid_bus.h"
#include "tests/support/registered_password_generators.h"
#include "tests/support/scoped_registration.h"

#include <QString>

#include <gtest/gtest.h>

namespace cvu::test {

inline QString const POD_SERIAL = QStringLiteral("00112233445566778899aabbccddeeff");
inline QString const TAMBER_SERIAL = QStringLiteral("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf");
inline QString const TUNNEL_PREFIX = QStringLiteral("TNLV3::1::OUT::0::");

// An emulated Pellam detector on the fake HID bus, connectable and with the family's operator passwords,
// reporting the product models that the Pellam family knows: pod model 1, Tamber model 3.
class IdentificationTest : public ::testing::Test {
protected:
    IdentificationTest()
    {
        detector.pod().identity().productModel = 1;
        detector.tamber().identity().productModel = 3;
    }

    // Runs a component identifier on the connection as its owner does, within a generous bound.
    template <typename Identifier> static void run(Identifier& identifier, fwup::VorlatConnection& connection)
    {
        connection.addControlCentre(identifier.controlCentre);
        identifier.start();
        fwup::wait_in_slices([&] { return identifier.state != fwup::ComponentIdentifierState::IDENTIFYING; },
                             RUN_LIMIT_MS, [&] { connection.process(); });
        connection.removeControlCentre(identifier.controlCentre);
    }

    static constexpr int RUN_LIMIT_MS = 60000;

    FakeHidBus bus;
    cvsw::vorlat::ScopedHidApiOverride hidOverride{bus};
    EmulatedPellamDetector detector{bus, QStringLiteral("/dev/hidraw0")};
    ScopedRegistration<fwup::ConnectionMechanismFactory> hidFactory{
        fwup::vorlat_connection_mechanism_factory_registry(),
        QSharedPointer<fwup::HidConnectionMechanismFactory>::create()};
    RegisteredPasswordGenerators generators;
};

} // namespace cvu::test
