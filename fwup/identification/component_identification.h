#pragma once

#include "cvsw/vorlat/control/product_type_id.h"
#include "fwup/core/detector_type.h"

#include <QString>

#include <cstdint>

namespace fwup {

// The states of a component identification; the owner pumps the connection while IDENTIFYING.
enum class ComponentIdentifierState : int { IDLE = 0, IDENTIFYING = 1, IDENTIFIED = 2, FAILED = 3 };

// The messages that end a component identification from an application's details.
void log_unknown_product(cvsw::vorlat::ProductTypeId productType, std::uint8_t productModel);
void log_identified(QString const& serialNumber, DetectorType type);

} // namespace fwup
