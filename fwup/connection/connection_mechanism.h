#pragma once

#include "cvsw/vorlat/codec.h"
#include "cvsw/vorlat/endpoint.h"
#include "fwup/connection/open_link_cache.h"
#include "fwup/core/registry.h"

#include <QString>

#include <memory>

namespace fwup {

// The codec and the endpoint of one opened device, shared by the connection that drives them.
struct ConnectionMechanism {
    // Spelled out for the compilers that cannot make_shared an aggregate.
    ConnectionMechanism(std::unique_ptr<cvsw::vorlat::Endpoint> endpoint,
                        std::unique_ptr<cvsw::vorlat::Codec> codec)
        : endpoint(std::move(endpoint))
        , codec(std::move(codec))
    {
    }

    // Declared first so that the codec goes first.
    std::unique_ptr<cvsw::vorlat::Endpoint> endpoint;
    std::unique_ptr<cvsw::vorlat::Codec> codec;

    bool isOpen() const { return endpoint && endpoint->isOpen(); }
};

// Opens the device a location names, when the location is of the factory's kind.
class ConnectionMechanismFactory {
public:
    virtual ~ConnectionMechanismFactory() = default;
    // Null when the location is not of this kind or its device cannot be served.
    virtual std::shared_ptr<ConnectionMechanism> tryCreate(QString const& location) = 0;
};

Registry<ConnectionMechanismFactory>& vorlat_connection_mechanism_factory_registry();

// The mechanisms a factory handed out: every connection to a location shares one while it is open.
using ConnectionMechanismCache = OpenLinkCache<ConnectionMechanism>;

// A factory that hands every connection to a location the one mechanism open for it, and opens a new one
// only when there is none.
class SharingConnectionMechanismFactory : public ConnectionMechanismFactory {
public:
    std::shared_ptr<ConnectionMechanism> tryCreate(QString const& location) final
    {
        return cache_.obtain(location, [this, &location] { return open(location); });
    }

protected:
    // Null when the location is not of this kind or its device cannot be served.
    virtual std::shared_ptr<ConnectionMechanism> open(QString const& location) = 0;

private:
    ConnectionMechanismCache cache_;
};

} // namespace fwup
