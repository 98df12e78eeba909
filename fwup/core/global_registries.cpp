/*
 * Gives every interface its own named entry point to one process-wide registry. Each accessor
 * forwards to registry_of with its interface type, and the list lives there as a function-local
 * static, so repeated calls return the same object. The functions hold no state and do no locking,
 * so code that fills a list and code that walks it share it directly.
 */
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

Registry<RemoteFirmwareLocator>& global_remote_firmware_locator_registry()
{
    return registry_of<RemoteFirmwareLocator>();
}

// The element type is DetectorUpgradeReadinessChecker, although the accessor's name says status.
Registry<DetectorUpgradeReadinessChecker>& global_detector_upgrade_status_checker_registry()
{
    return registry_of<DetectorUpgradeReadinessChecker>();
}

Registry<DetectorVersionChecker>& global_detector_version_checker_registry()
{
    return registry_of<DetectorVersionChecker>();
}

Registry<FirmwareVersionChecker>& global_firmware_version_checker_registry()
{
    return registry_of<FirmwareVersionChecker>();
}

} // namespace fwup
