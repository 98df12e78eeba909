#pragma once

#include "cvsw/vorlat/codec.h"
#include "cvsw/vorlat/endpoint.h"
#include "fwup/core/registry.h"

#include <QString>

#include <map>
#include <memory>

namespace fwup {

// The codec and the endpoint of one opened device, shared by the connection that drives them.
struct ConnectionMechanism {
    // Declared first so that the codec goes first.
    std::unique_ptr<cvsw::vorlat::Endpoint> endpoint;
    std::unique_ptr<cvsw::vorlat::Codec> codec;

    bool isLive() const { return endpoint && endpoint->isOpen(); }
};

// Opens the device a location names, when the location is of the factory's kind.
class ConnectionMechanismFactory {
public:
    virtual ~ConnectionMechanismFactory() = default;
    // Null when the location is not of this kind or its device cannot be served.
    virtual std::shared_ptr<ConnectionMechanism> tryCreate(QString const& location) = 0;
};

Registry<ConnectionMechanismFactory>& vorlat_connection_mechanism_factory_registry();

// The mechanisms a factory handed out, by location, held weakly: a location is opened once while some
// connection uses it, and again once its device has gone.
class ConnectionMechanismCache {
public:
    // The live mechanism of the location, or null.
    std::shared_ptr<ConnectionMechanism> find(QString const& location) const;
    void store(QString const& location, std::shared_ptr<ConnectionMechanism> const& mechanism);

private:
    std::map<QString, std::weak_ptr<ConnectionMechanism>> mechanisms_;
};

} // namespace fwup
