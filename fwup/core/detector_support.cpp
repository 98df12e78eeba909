/*
 * Keeps the registered detector functions in one list and hands them to a visitor in order.
 */
#include "fwup/core/detector_support.h"

#include <vector>

namespace fwup {

namespace {
std::vector<DetectorSupportFunction>& detector_support_list()
{
    // Built on first use, so a static initialiser elsewhere can already add to it.
    static std::vector<DetectorSupportFunction> list;
    return list;
}
} // namespace

void add_detector_support(DetectorSupportFunction const& function)
{
    detector_support_list().push_back(function);
}

void for_each_supported_detector(std::function<void(DetectorSupportFunction const&)> const& visitor)
{
    for (auto const& function : detector_support_list())
        visitor(function);
}

} // namespace fwup
