#include "fwup/core/firmware_intake.h"

#include "fwup/core/global_registries.h"
#include "fwup/firmware/firmware_catalog.h"
#include "fwup/firmware/firmware_file_parser.h"

#include <QDebug>

#include <exception>

namespace fwup {

std::size_t add_firmware_from_file(QString const& path, FirmwareCatalog& catalog)
{
    std::size_t found = 0;
    auto const parsers = global_firmware_file_parser_registry();
    for (auto const& parser : parsers) {
        try {
            for (auto const& file : parser->parseFile(path)) {
                ++found;
                if (!catalog.addOrUpdateFirmware(*file))
                    qWarning() << "The catalog did not take firmware from" << path;
            }
        } catch (std::exception const& error) {
            qWarning() << "Reading" << path << "for firmware stopped by an exception:" << error.what();
        }
    }
    return found;
}

} // namespace fwup
