#include "detector_support_registrations.h"

namespace {
// Runs before main, from its own translation unit.
bool const registered = register_test_family(QStringLiteral("b"));
} // namespace
