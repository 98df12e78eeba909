#pragma once

#include <QStringList>

// The order in which the two test families registered themselves during static initialisation.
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
