#include "fwup/connection/connection_mechanism.h"

namespace fwup {

Registry<ConnectionMechanismFactory>& vorlat_connection_mechanism_factory_registry()
{
    return registry_of<ConnectionMechanismFactory>();
}

std::shared_ptr<ConnectionMechanism> ConnectionMechanismCache::find(QString const& location) const
{
    auto const entry = mechanisms_.find(location);
    if (entry == mechanisms_.end())
        return nullptr;
    auto mechanism = entry->second.lock();
    return mechanism && mechanism->isLive() ? mechanism : nullptr;
}

void ConnectionMechanismCache::store(QString const& location, std::shared_ptr<ConnectionMechanism> const& mechanism)
{
    mechanisms_[location] = mechanism;
}

} // namespace fwup
