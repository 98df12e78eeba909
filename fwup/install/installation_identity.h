#pragma once

#include "fwup/contracts/system_identity.h"

#include <QString>

namespace fwup {

class RxaAndTamberSystemIdentity;

// A pod met in its bootloader gives an empty record of the wireless module it could not reach: such a
// module was not read.
bool module_reported(RxaAndTamberSystemIdentity const& identity);

// Whether a system found again during an installation is the one it began on. A serial number alone is no
// proof (a clone, or boards never given one), so every identifying field that the installation does not
// change and that both identities report must agree; a field one side does not report, such as the
// wireless module of a pod met in its bootloader, is not held against it. Empty when they agree, else
// what differs, for the log.
QString installation_identity_mismatch(ISystemIdentity const& expected, ISystemIdentity const& found);

} // namespace fwup
