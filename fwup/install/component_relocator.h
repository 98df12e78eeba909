#pragma once

#include "cvsw/vorlat/control/product_type_id.h"

#include <QString>

#include <functional>

namespace fwup {

// Finds a unit again after a reset: the product type that answers then, and the location it answers at.
class IComponentRelocator {
public:
    using FoundHandler = std::function<void(cvsw::vorlat::ProductTypeId, QString)>;

    // Exactly one handler follows, later, unless the relocation is cancelled; a refusal (busy, no
    // connection) calls onFailure at once. Throws std::invalid_argument for an empty handler.
    virtual void relocate(QString const& location, QString const& systemSerial, FoundHandler const& onFound,
                          std::function<void()> const& onFailure) = 0;
    // Ends a running relocation without calling either handler.
    virtual void cancel() = 0;
    virtual ~IComponentRelocator() = default;
};

} // namespace fwup
