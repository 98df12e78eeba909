/*
 * Fills the process-wide registry that maps block type ids to factories for the generators that
 * answer their challenges. A constant table ties each id to the key material ids of its label and
 * secret, and static initialisation turns each row into one factory. The registry holds no label
 * or secret text, only factories that know which key material to ask for. A new block type is
 * added as a row here, once its key material ids exist.
 */
#include "cvsw/cvbv3/block_registry.h"

#include "cvsw/security/key_material.h"

namespace cvsw::cvbv3 {

namespace {

using security::KeyMaterialId;

// One row of the table. Rows may share a label and differ in the secret: VORNCBM1, VORNCBM2 and
// VORNCBM3 all use VORNCBM_LABEL, each with a secret of its own. The key material ids therefore
// have to be spelled out and cannot be worked out from the block type id.
struct BlockType {
    BlockTypeId id;
    KeyMaterialId label;
    KeyMaterialId secret;
};

// In registration order. Label and secret are read from the key material each time a generator is made.
constexpr BlockType BLOCK_TYPES[] = {
    {block_type_id("VORNCBM1"), KeyMaterialId::VORNCBM_LABEL, KeyMaterialId::VORNCBM1_SECRET},
    {block_type_id("VORNCBM2"), KeyMaterialId::VORNCBM_LABEL, KeyMaterialId::VORNCBM2_SECRET},
    {block_type_id("VORNCBM3"), KeyMaterialId::VORNCBM_LABEL, KeyMaterialId::VORNCBM3_SECRET},
    {block_type_id("ELDKCBM1"), KeyMaterialId::ELDKCBM_LABEL, KeyMaterialId::ELDKCBM1_SECRET},
    {block_type_id("ELDKCBM2"), KeyMaterialId::ELDKCBM_LABEL, KeyMaterialId::ELDKCBM1_SECRET},
    {block_type_id("PAVCBSW1"), KeyMaterialId::PAVCBSW1_LABEL, KeyMaterialId::PAVCBSW1_SECRET},
    {block_type_id("PAVPODSW"), KeyMaterialId::PAVPODSW_LABEL, KeyMaterialId::PAVPODSW_SECRET},
    {block_type_id("ULMACB01"), KeyMaterialId::ULMACB01_LABEL, KeyMaterialId::ULMACB01_SECRET},
    {block_type_id("ULMAUIM1"), KeyMaterialId::ULMAUIM_LABEL, KeyMaterialId::ULMAUIM1_SECRET},
    {block_type_id("ULMAGSYS"), KeyMaterialId::ULMAGSYS_LABEL, KeyMaterialId::ULMAGSYS_SECRET},
    {block_type_id("ULMAGPRS"), KeyMaterialId::ULMAUIM_LABEL, KeyMaterialId::ULMAGPRS_SECRET},
    {block_type_id("ULMAGPRD"), KeyMaterialId::ULMAUIM_LABEL, KeyMaterialId::ULMAGPRD_SECRET},
    {block_type_id("ULMAGPRF"), KeyMaterialId::ULMAUIM_LABEL, KeyMaterialId::ULMAGPRF_SECRET},
    {block_type_id("MOVNMD01"), KeyMaterialId::MOVNMD01_LABEL, KeyMaterialId::MOVNMD01_SECRET},
    {block_type_id("GRAPHAS1"), KeyMaterialId::GRAPHICAL_ASSETS_LABEL,
     KeyMaterialId::GRAPHICAL_ASSETS_SECRET},
    {block_type_id("MOVNSC01"), KeyMaterialId::MOVNSC01_LABEL, KeyMaterialId::MOVNSC01_SECRET},
    {block_type_id("ELD2CPM1"), KeyMaterialId::ELDRIK2_MODEL_1_LABEL, KeyMaterialId::ELDRIK2_MODEL_1_SECRET},
    {block_type_id("ELD2CPM2"), KeyMaterialId::ELDRIK2_MODEL_2_LABEL, KeyMaterialId::ELDRIK2_MODEL_2_SECRET},
    {block_type_id("ELD2OSA1"), KeyMaterialId::ELDRIK2_OSTREL_CPUAPP_LABEL,
     KeyMaterialId::ELDRIK2_OSTREL_CPUAPP_SECRET},
    {block_type_id("ELD2OSN1"), KeyMaterialId::ELDRIK2_OSTREL_CPUNET_LABEL,
     KeyMaterialId::ELDRIK2_OSTREL_CPUNET_SECRET},
    {block_type_id("PLLMCP01"), KeyMaterialId::PELLAM_CONTROL_POD_LABEL,
     KeyMaterialId::PELLAM_CONTROL_POD_SECRET},
    {block_type_id("PLLMOSA1"), KeyMaterialId::PELLAM_OSTREL_CPUAPP_LABEL,
     KeyMaterialId::PELLAM_OSTREL_CPUAPP_SECRET},
    {block_type_id("PLLMOSN1"), KeyMaterialId::PELLAM_OSTREL_CPUNET_LABEL,
     KeyMaterialId::PELLAM_OSTREL_CPUNET_SECRET},
    {block_type_id("HOLNCB01"), KeyMaterialId::HOLNCB01_LABEL, KeyMaterialId::HOLNCB01_SECRET},
    {block_type_id("HLVNCP01"), KeyMaterialId::HELVON_MODEL_1_LABEL, KeyMaterialId::HELVON_MODEL_1_SECRET},
    {block_type_id("HLVNOSA1"), KeyMaterialId::HELVON_OSTREL_CPUAPP_LABEL,
     KeyMaterialId::HELVON_OSTREL_CPUAPP_SECRET},
    {block_type_id("HLVNOSN1"), KeyMaterialId::HELVON_OSTREL_CPUNET_LABEL,
     KeyMaterialId::HELVON_OSTREL_CPUNET_SECRET},
    {block_type_id("NORUCP01"), KeyMaterialId::NORUCP01_LABEL, KeyMaterialId::NORUCP01_SECRET},
    {block_type_id("BRASKA01"), KeyMaterialId::BRASK_CPUAPP_MODEL_1_LABEL,
     KeyMaterialId::BRASK_CPUAPP_MODEL_1_SECRET},
    {block_type_id("BRASKN01"), KeyMaterialId::BRASK_CPUNET_MODEL_1_LABEL,
     KeyMaterialId::BRASK_CPUNET_MODEL_1_SECRET},
    {block_type_id("BRASKA02"), KeyMaterialId::BRASK_CPUAPP_MODEL_2_LABEL,
     KeyMaterialId::BRASK_CPUAPP_MODEL_2_SECRET},
    {block_type_id("BRASKN02"), KeyMaterialId::BRASK_CPUNET_MODEL_2_LABEL,
     KeyMaterialId::BRASK_CPUNET_MODEL_2_SECRET},
};

// The two ids are copied into the lambda, so the factory does not refer back to the row. Each call
// makes a new generator that holds its own strings.
AuthResponseGeneratorFactory factory_for(BlockType const& type)
{
    // Looking the texts up inside the lambda keeps key material out of static initialisation,
    // whose order across source files is not fixed.
    return [label = type.label, secret = type.secret]() -> std::shared_ptr<AuthResponseGenerator> {
        return std::make_shared<FixedSecretAuthResponseGenerator>(security::key_material_text(label),
                                                                  security::key_material_text(secret));
    };
}

// Defined beside the registry so that every program that reads the registry also registers the types.
bool const BLOCK_TYPES_REGISTERED = [] {
    // The registry is reached through its function, which creates it on the first call, so this
    // loop works even if it runs before the initialisers of other files.
    for (auto const& type : BLOCK_TYPES)
        globalBlockRegistry().emplace(type.id, factory_for(type));
    // The value itself carries nothing; initialising the constant is what makes the loop run.
    return true;
}();

} // namespace

BlockRegistry& globalBlockRegistry()
{
    // Initialising a local static is thread-safe, but changes made later through the returned
    // reference are not locked here.
    static BlockRegistry registry;
    return registry;
}

} // namespace cvsw::cvbv3
