#pragma once

#include "fwup/core/registry.h"

#include <QSharedPointer>
#include <utility>

namespace cvu::test {

// Keeps an entry in a registry for the life of a test.
template <typename Interface> class ScopedRegistration {
public:
    ScopedRegistration(fwup::Registry<Interface>& registry, QSharedPointer<Interface> entry)
        : registry_(registry)
        , entry_(std::move(entry)) {
        registry_.append(entry_);
    }
    ~ScopedRegistration() { registry_.removeAll(entry_); }
    ScopedRegistration(ScopedRegistration const&) = delete;
    ScopedRegistration& operator=(ScopedRegistration const&) = delete;

private:
    fwup::Registry<Interface>& registry_;
    QSharedPointer<Interface> entry_;
};

} // namespace cvu::test
