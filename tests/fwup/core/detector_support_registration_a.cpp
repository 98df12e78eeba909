#include "detector_support_registrations.h"

#include "fwup/core/detector_support.h"

namespace {

// Registered from a static initialiser, as a family's registration is.
bool const registered = [] {
    registration_order() << QStringLiteral("a");
    fwup::add_detector_support([](fwup::ApplicationConfiguration const& configuration) {
        visits() << QStringLiteral("a:%1").arg(configuration.updateServerUrl.toString());
    });
    return true;
}();

} // namespace
