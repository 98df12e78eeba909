#pragma once

#include "fwup/core/registry.h"

namespace fwup {

class DetectorIdentifier;
class DetectorLocator;
class DetectorUpdater;
class FirmwareFileParser;
class FirmwareImageExtractor;
class ICatalogManager;

Registry<DetectorIdentifier>& global_detector_identifier_registry();
Registry<DetectorLocator>& global_detector_locator_registry();
Registry<DetectorUpdater>& global_detector_updater_registry();
Registry<FirmwareFileParser>& global_firmware_file_parser_registry();
Registry<FirmwareImageExtractor>& global_firmware_image_extractor_registry();
Registry<ICatalogManager>& legacy_catalog_manager_registry();

} // namespace fwup
