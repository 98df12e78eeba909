#include "fwup/core/global_registries.h"

namespace fwup {

Registry<DetectorIdentifier>& global_detector_identifier_registry()
{
    return registry_of<DetectorIdentifier>();
}

Registry<DetectorLocator>& global_detector_locator_registry()
{
    return registry_of<DetectorLocator>();
}

Registry<DetectorUpdater>& global_detector_updater_registry()
{
    return registry_of<DetectorUpdater>();
}

Registry<FirmwareFileParser>& global_firmware_file_parser_registry()
{
    return registry_of<FirmwareFileParser>();
}

Registry<FirmwareImageExtractor>& global_firmware_image_extractor_registry()
{
    return registry_of<FirmwareImageExtractor>();
}

Registry<ICatalogManager>& legacy_catalog_manager_registry()
{
    return registry_of<ICatalogManager>();
}

} // namespace fwup
