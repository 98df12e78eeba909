/*
 * Puts the Pellam family's objects into the global registries. Static initialization only adds
 * register_pellam_family to the support list; when that function is later called with the
 * configuration, it makes a short-lived PellamRegistrar, whose constructor does the registering.
 * The registries then keep the objects alive. One set of block keys is chosen per construction and
 * goes to both the firmware parser and the image extractor.
 */
#include "fwup/families/pellam/pellam_registrar.h"

#include "cvsw/cvbv3/pellam_block_keys.h"
#include "cvsw/security/key_material.h"
#include "fwup/connection/hid_connection_mechanism_factory.h"
#include "fwup/conversation/vorlat_password_generator.h"
#include "fwup/core/detector_support.h"
#include "fwup/core/global_registries.h"
#include "fwup/core/software_version_checkers.h"
#include "fwup/families/pellam/pellam_detector_updater.h"
#include "fwup/firmware/pellam_catalog_manager.h"
#include "fwup/firmware/pellam_firmware_file_parser.h"
#include "fwup/firmware/pellam_image_extractor.h"
#include "fwup/identification/hid_detector_locator.h"
#include "fwup/identification/pellam_detector_identifier.h"

#include <QSharedPointer>

#include <algorithm>

namespace fwup {

namespace {

// Every registration runs on a newly made object, so this only keeps a null or the very same object out.
template <typename Interface, typename Type, typename... Args>
QSharedPointer<Type> add_if_not_present(Registry<Interface>& registry, Args&&... args)
{
    auto const entry = QSharedPointer<Type>::create(std::forward<Args>(args)...);
    // Converted to the interface first, because the registry's entries yield interface pointers
    // and the two must be compared as the same type.
    Interface* const candidate = entry.data();
    bool const present = std::any_of(registry.cbegin(), registry.cend(), [candidate](auto const& existing) {
        return existing.data() == candidate;
    });
    if (candidate && !present)
        registry.append(entry);
    // Returned whether or not it was appended. The callers below drop it, so the registry's own
    // reference is what keeps the object.
    return entry;
}

// The secrets all have one type and are filled by position in block_keys, so a changed field order
// here would still compile and pair keys with the wrong blocks.
struct BlockKeys {
    BlockSecret controlPod;
    BlockSecret graphicalAssets;
    BlockSecret cpuApp;
    BlockSecret cpuNet;
};

// One set for all four keys: production or development, never mixed.
BlockKeys block_keys(bool useProductionKeys)
{
    using cvsw::security::key_material_key;
    namespace pellam = cvsw::cvbv3::pellam;
    namespace gfx = cvsw::cvbv3::gfx;
    if (useProductionKeys)
        return {key_material_key(pellam::PELLAM_CONTROL_POD_PRODUCTION_SECRET_OBS),
                key_material_key(gfx::GRAPHICAL_ASSETS_PRODUCTION_SECRET_OBS),
                key_material_key(pellam::PELLAM_OSTREL_CPUAPP_PRODUCTION_SECRET_OBS),
                key_material_key(pellam::PELLAM_OSTREL_CPUNET_PRODUCTION_SECRET_OBS)};
    return {key_material_key(pellam::PELLAM_CONTROL_POD_DEVELOPMENT_SECRET_OBS),
            key_material_key(gfx::GRAPHICAL_ASSETS_DEVELOPMENT_SECRET_OBS),
            key_material_key(pellam::PELLAM_OSTREL_CPUAPP_DEVELOPMENT_SECRET_OBS),
            key_material_key(pellam::PELLAM_OSTREL_CPUNET_DEVELOPMENT_SECRET_OBS)};
}

// Initialized for its side effect; the value itself carries nothing. No configuration exists at
// this point, so only the function's address is stored.
bool const REGISTERED = [] {
    add_detector_support(&register_pellam_family);
    return true;
}();

} // namespace

// Meant to run once per process: a second registrar would append a second set, since new objects
// never match the addresses already present.
PellamRegistrar::PellamRegistrar(QDir const& dataDirectory, bool useProductionKeys)
{
    auto const vendorId =
        cvsw::security::key_material_u16(cvsw::security::KeyMaterialId::MAKER_USB_VENDOR_ID);
    auto& locators = global_detector_locator_registry();
    add_if_not_present<DetectorLocator, HidDetectorLocator>(locators, vendorId, PRIMARY_PRODUCT_ID);
    add_if_not_present<DetectorLocator, HidDetectorLocator>(locators, vendorId, ALTERNATE_PRODUCT_ID);
    // The record file's path is made absolute here, from the configured data directory.
    add_if_not_present<DetectorIdentifier, PellamDetectorIdentifier>(
        global_detector_identifier_registry(),
        std::optional<QString const>(dataDirectory.absoluteFilePath(RECORD_FILE_NAME)), nullptr);
    add_if_not_present<DetectorUpdater, PellamDetectorUpdater>(global_detector_updater_registry(),
                                                               getListOfSwVerRangeToUserSettingsVer());
    // This checker and the firmware one below take the same model and the same limit, 6.255.255,
    // so a detector's version and a firmware's version are held to one bound.
    add_if_not_present<DetectorVersionChecker, MdSoftwareDetectorVersionChecker>(
        global_detector_version_checker_registry(), DetectorType::PELLAM_MODEL_1, HIGHEST_SUPPORTED_VERSION);
    add_if_not_present<FirmwareVersionChecker, MdSoftwareFirmwareVersionChecker>(
        global_firmware_version_checker_registry(), DetectorType::PELLAM_MODEL_1, HIGHEST_SUPPORTED_VERSION);
    auto& generators = vorlat_password_generator_registry();
    add_if_not_present<VorlatPasswordGenerator, PellamVorlatPasswordGenerator>(generators);
    add_if_not_present<VorlatPasswordGenerator, OstrelVorlatPasswordGenerator>(generators);
    auto const keys = block_keys(useProductionKeys);
    // The block ids stand between the first two keys and the last two, unlike in the extractor's
    // argument list below.
    add_if_not_present<FirmwareFileParser, PellamFirmwareFileParser>(
        global_firmware_file_parser_registry(), keys.controlPod, keys.graphicalAssets, CPUAPP_BLOCK_ID,
        CPUNET_BLOCK_ID, keys.cpuApp, keys.cpuNet);
    // Must get the same keys as the parser, or blocks that the parser accepted could not be
    // decrypted for extraction.
    add_if_not_present<FirmwareImageExtractor, PellamFirmwareImageExtractor>(
        global_firmware_image_extractor_registry(), keys.controlPod, keys.graphicalAssets, keys.cpuApp,
        keys.cpuNet);
    add_if_not_present<ConnectionMechanismFactory, HidConnectionMechanismFactory>(
        vorlat_connection_mechanism_factory_registry());
    add_if_not_present<ICatalogManager, PellamCatalogManager>(legacy_catalog_manager_registry());
}

// Forwards to the free function, which gives the table without constructing a registrar and so
// without registering anything.
SettingsRecordTable PellamRegistrar::getListOfSwVerRangeToUserSettingsVer() const
{
    return pellam_settings_table();
}

SettingsRecordTable pellam_settings_table()
{
    // With inclusive bounds, 6.10.3 gives record version 1 and 6.11.0 gives 2, while 5.11.9 lies
    // in no range. The second range reaches past HIGHEST_SUPPORTED_VERSION, so it still covers a
    // 7.0.0 if that limit is raised.
    return {{{{5, 12, 0}, {6, 10, 255}}, 1}, {{{6, 11, 0}, {255, 255, 255}}, 2}};
}

void register_pellam_family(ApplicationConfiguration const& config)
{
    [[maybe_unused]] PellamRegistrar const registrar(config.dataDirectory, config.useProductionKeys);
}

} // namespace fwup
