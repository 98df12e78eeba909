/*
 * Gathers one snapshot for each registry touched by registering the Pellam family, so that a
 * fixture protects them all with a single member. Each snapshot is bound to its global registry on
 * construction, which means the object has to exist before anything is registered. A registry that
 * the family begins to fill needs a member here too, or its entries would stay behind for later
 * tests.
 */
#pragma once

#include "fwup/connection/connection_mechanism.h"
#include "fwup/contracts/catalog_manager.h"
#include "fwup/contracts/detector_identifier.h"
#include "fwup/contracts/detector_locator.h"
#include "fwup/contracts/detector_updater.h"
#include "fwup/contracts/firmware_file_parser.h"
#include "fwup/contracts/firmware_image_extractor.h"
#include "fwup/conversation/vorlat_password_generator.h"
#include "fwup/core/detector_support.h"
#include "fwup/core/detector_upgrade_readiness_checker.h"
#include "fwup/core/global_registries.h"
#include "fwup/core/remote_firmware_locator.h"
#include "fwup/core/version_checker.h"
#include "tests/support/scoped_registration.h"

namespace cvu::test {

// Every registry the Pellam family fills, kept as it was before the test.
struct RegistriesSnapshot {
    // The template argument has to be the interface held by the registry that the accessor
    // returns; this applies to every member below.
    RegistrySnapshot<fwup::DetectorLocator> locators{fwup::global_detector_locator_registry()};
    RegistrySnapshot<fwup::DetectorIdentifier> identifiers{fwup::global_detector_identifier_registry()};
    RegistrySnapshot<fwup::DetectorUpdater> updaters{fwup::global_detector_updater_registry()};
    RegistrySnapshot<fwup::DetectorVersionChecker> detectorCheckers{
        fwup::global_detector_version_checker_registry()};
    RegistrySnapshot<fwup::FirmwareVersionChecker> firmwareCheckers{
        fwup::global_firmware_version_checker_registry()};
    RegistrySnapshot<fwup::VorlatPasswordGenerator> generators{fwup::vorlat_password_generator_registry()};
    RegistrySnapshot<fwup::FirmwareFileParser> parsers{fwup::global_firmware_file_parser_registry()};
    RegistrySnapshot<fwup::FirmwareImageExtractor> extractors{
        fwup::global_firmware_image_extractor_registry()};
    RegistrySnapshot<fwup::ConnectionMechanismFactory> factories{
        fwup::vorlat_connection_mechanism_factory_registry()};
    RegistrySnapshot<fwup::ICatalogManager> managers{fwup::legacy_catalog_manager_registry()};
    // Registering Pellam with an empty URL leaves this registry empty, but it is covered all the
    // same.
    RegistrySnapshot<fwup::RemoteFirmwareLocator> remoteLocators{
        fwup::global_remote_firmware_locator_registry()};
    // The entry type speaks of readiness and the accessor of status; both mean this one registry.
    RegistrySnapshot<fwup::DetectorUpgradeReadinessChecker> readiness{
        fwup::global_detector_upgrade_status_checker_registry()};
};

} // namespace cvu::test
