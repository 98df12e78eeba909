#pragma once

#include <QList>
#include <QSharedPointer>

namespace fwup {

// A process-wide list of shared objects of one interface, filled by a family registration at start-up and
// walked in insertion order; the first element that answers wins.
template <typename Interface>
using Registry = QList<QSharedPointer<Interface>>;

// The one registry of an interface, made on first use so that a registration from any static initialiser
// finds it; the named accessors return this.
template <typename Interface>
Registry<Interface>& registry_of()
{
    static Registry<Interface> registry;
    return registry;
}

} // namespace fwup
