#pragma once

#include <QDir>
#include <QUrl>

namespace fwup {

// What start-up hands to every detector-support function.
struct ApplicationConfiguration {
    QDir dataDirectory;
    QUrl updateServerUrl;
    bool useProductionKeys = true;
};

} // namespace fwup
