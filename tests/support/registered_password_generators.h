#pragma once

#include "fwup/conversation/vorlat_password_generator.h"
#include "tests/support/scoped_registration.h"

#include <QSharedPointer>

namespace cvu::test {

// The Pellam family's generators registered as its registration leaves them, Pellam first and Ostrel
// second, for the holder's life.
struct RegisteredPasswordGenerators {
    ScopedRegistration<fwup::VorlatPasswordGenerator> pellam{
        fwup::vorlat_password_generator_registry(),
        QSharedPointer<fwup::PellamVorlatPasswordGenerator>::create()};
    ScopedRegistration<fwup::VorlatPasswordGenerator> ostrel{
        fwup::vorlat_password_generator_registry(),
        QSharedPointer<fwup::OstrelVorlatPasswordGenerator>::create()};
};

} // namespace cvu::test
