#pragma once

#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace fwup {

// Links by location, held weakly: a location is opened once while someone uses its link, and again once
// the link has closed. `Link` answers isOpen().
template <typename Link>
class OpenLinkCache {
public:
    using Opener = std::function<std::shared_ptr<Link>()>;

    // The open link of the location, else the one `open` makes (null when that fails).
    std::shared_ptr<Link> obtain(QString const& location, Opener const& open)
    {
        if (auto const entry = links_.find(location); entry != links_.end())
            if (auto known = entry->second.lock(); known && known->isOpen())
                return known;
        auto link = open();
        if (link)
            links_[location] = link;
        return link;
    }

private:
    std::map<QString, std::weak_ptr<Link>> links_;
};

} // namespace fwup
