#pragma once

#include <QString>

#include <cstddef>

namespace fwup {

class FirmwareCatalog;

// Offers a file to every registered parser in turn and gives each firmware they find to the catalog.
// Returns how many firmwares the parsers found, whether or not the catalog took them; a parser that
// throws counts as finding none.
std::size_t add_firmware_from_file(QString const& path, FirmwareCatalog& catalog);

} // namespace fwup
