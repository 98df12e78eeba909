#pragma once

#include "fwup/core/detector_support.h"

#include <QStringList>

// The order in which the test families registered themselves during static initialisation.
inline QStringList& registration_order()
{
    static QStringList order;
    return order;
}

// What each family's registration function saw when it ran.
inline QStringList& visits()
{
    static QStringList seen;
    return seen;
}

// Registers a family that records its visits, as a family's static initialiser does.
inline bool register_test_family(QString const& name)
{
    registration_order() << name;
    fwup::add_detector_support([name](fwup::ApplicationConfiguration const& configuration) {
        visits() << name + QLatin1Char(':') + configuration.updateServerUrl.toString();
    });
    return true;
}
