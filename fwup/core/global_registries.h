/*
 * Declares the accessors through which registrations and lookups reach the shared registries. The
 * interfaces are only forward declared, which is enough to name a reference to their registry and
 * keeps their headers out of the includers. Code that creates an element or calls one must include
 * that interface's own header as well.
 */
#pragma once

#include "fwup/core/registry.h"

namespace fwup {

class DetectorIdentifier;
class DetectorLocator;
class DetectorUpdater;
class DetectorUpgradeReadinessChecker;
class DetectorVersionChecker;
class FirmwareFileParser;
class FirmwareImageExtractor;
class FirmwareVersionChecker;
class ICatalogManager;
class RemoteFirmwareLocator;

Registry<DetectorIdentifier>& global_detector_identifier_registry();
Registry<DetectorLocator>& global_detector_locator_registry();
Registry<DetectorUpdater>& global_detector_updater_registry();
Registry<FirmwareFileParser>& global_firmware_file_parser_registry();
Registry<FirmwareImageExtractor>& global_firmware_image_extractor_registry();
Registry<ICatalogManager>& legacy_catalog_manager_registry();
Registry<RemoteFirmwareLocator>& global_remote_firmware_locator_registry();
Registry<DetectorUpgradeReadinessChecker>& global_detector_upgrade_status_checker_registry();
Registry<DetectorVersionChecker>& global_detector_version_checker_registry();
Registry<FirmwareVersionChecker>& global_firmware_version_checker_registry();

} // namespace fwup
