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

// Keeps a registry as it was: whatever a test appends is gone when the snapshot goes.
template <typename Interface> class RegistrySnapshot {
public:
    explicit RegistrySnapshot(fwup::Registry<Interface>& registry)
        : registry_(registry)
        , saved_(registry)
    {
    }
    ~RegistrySnapshot() { registry_ = saved_; }
    RegistrySnapshot(RegistrySnapshot const&) = delete;
    RegistrySnapshot& operator=(RegistrySnapshot const&) = delete;

private:
    fwup::Registry<Interface>& registry_;
    fwup::Registry<Interface> saved_;
};

} // namespace cvu::test
