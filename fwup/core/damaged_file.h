#pragma once

#include <QString>

namespace fwup {

// Keeps a copy of a file whose content cannot be read beside it, as "<name>.damaged-<UTC time>", and warns
// that `what` was damaged and where its copy is; the file itself is left for its owner to replace. The
// copy's path, or empty when none could be made.
QString keep_damaged_file(QString const& path, QString const& what);

} // namespace fwup
