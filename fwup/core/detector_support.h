#pragma once

#include "fwup/core/application_configuration.h"

#include <functional>

namespace fwup {

// One detector family's registration: fills the global registries from the configuration.
using DetectorSupportFunction = std::function<void(ApplicationConfiguration const&)>;

// Called from a family's static initialiser, before main; works whatever the initialisation order.
void add_detector_support(DetectorSupportFunction const& function);
// Visits the registered functions in registration order.
void for_each_supported_detector(std::function<void(DetectorSupportFunction const&)> const& visitor);

} // namespace fwup
