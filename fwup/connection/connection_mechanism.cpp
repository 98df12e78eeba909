/*
 * Names the registry_of instance that holds the connection mechanism factories.
 */
#include "fwup/connection/connection_mechanism.h"

namespace fwup {

Registry<ConnectionMechanismFactory>& vorlat_connection_mechanism_factory_registry()
{
    return registry_of<ConnectionMechanismFactory>();
}

} // namespace fwup
