/*
 * Orders component version maps and renders them as text. Comparison and the joined text walk the
 * ranked keys in ascending order and ignore entries outside that range, while to_string() lists
 * every entry with its numeric key.
 */
#include "fwup/core/upgradeable_component.h"

#include <QStringList>

namespace fwup {

std::int8_t compare_component_versions(ComponentVersions const& left, ComponentVersions const& right)
{
    for (int key = 0; key <= LAST_RANKED_COMPONENT; ++key) {
        auto const component = static_cast<UpgradeableComponent>(key);
        auto const l = left.constFind(component);
        auto const r = right.constFind(component);
        bool const inLeft = l != left.cend();
        bool const inRight = r != right.cend();
        // Presence is settled before versions are compared: with 8: 6.2.0 on both sides and 10:
        // 1.0.0 only on the right, key 8 ties and key 10 gives -1.
        if (inLeft != inRight)
            return inLeft ? 1 : -1;
        if (inLeft && *l != *r)
            return *l > *r ? 1 : -1;
    }
    return 0;
}

QString component_versions_text(ComponentVersions const& versions)
{
    QStringList texts;
    for (int key = 0; key <= LAST_RANKED_COMPONENT; ++key) {
        auto const found = versions.constFind(static_cast<UpgradeableComponent>(key));
        if (found != versions.cend())
            texts << to_string(*found);
    }
    return texts.join(QLatin1Char('-'));
}

QString to_string(ComponentVersions const& versions)
{
    QStringList entries;
    for (auto entry = versions.cbegin(); entry != versions.cend(); ++entry)
        entries << QStringLiteral("%1: %2").arg(static_cast<int>(entry.key())).arg(to_string(entry.value()));
    return entries.join(QStringLiteral(", "));
}

} // namespace fwup
