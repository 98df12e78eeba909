/*
 * Finds an operator password by asking one generator after another, each covering its own product
 * types and models. An empty vector is how a generator says no, and the lookup then moves on; the
 * first answer with bytes in it ends the search. The passwords are fetched by id from the key
 * material.
 */
#include "fwup/conversation/vorlat_password_generator.h"

#include "cvsw/security/key_material.h"

#include <QDebug>

namespace fwup {

namespace {

using cvsw::security::KeyMaterialId;

std::vector<unsigned char> password_from(KeyMaterialId id) {
    auto const value = cvsw::security::key_material(id);
    return std::vector<unsigned char>(value.begin(), value.end());
}

} // namespace

std::vector<unsigned char>
PellamVorlatPasswordGenerator::operatorPassword(cvsw::vorlat::ProductTypeId productType,
                                                std::optional<unsigned char> productModel) {
    // A model that was not given passes; a given one must be 1, so 2 is refused before the product
    // type is looked at.
    if (productModel && *productModel != 1)
        return {};
    switch (productType) {
    case cvsw::vorlat::product_type::PELLAM_CONTROL_POD_BOOTLOADER:
        return password_from(KeyMaterialId::PELLAM_CONTROL_POD_BOOTLOADER_OPERATOR_PASSWORD);
    case cvsw::vorlat::product_type::PELLAM_CONTROL_POD:
        return password_from(KeyMaterialId::PELLAM_CONTROL_POD_OPERATOR_PASSWORD);
    default:
        qDebug() << "No Password available!";
        return {};
    }
}

std::vector<unsigned char>
OstrelVorlatPasswordGenerator::operatorPassword(cvsw::vorlat::ProductTypeId productType,
                                                std::optional<unsigned char> productModel) {
    static constexpr KeyMaterialId MODEL_PASSWORDS[] = {
        KeyMaterialId::OSTREL_MODEL_1_OPERATOR_PASSWORD,
        KeyMaterialId::OSTREL_MODEL_2_OPERATOR_PASSWORD,
        KeyMaterialId::OSTREL_MODEL_3_OPERATOR_PASSWORD,
        KeyMaterialId::OSTREL_MODEL_4_OPERATOR_PASSWORD,
    };
    if (productType != cvsw::vorlat::product_type::NORDIC_BLUETOOTH_LE_GATEWAY) {
        qDebug() << "No Password available!";
        return {};
    }
    // Guards the index below: model 0 would give -1 and model 5 would give 4, both outside the
    // four entries. Unlike the Pellam generator, this one refuses when no model is given.
    if (!productModel || *productModel < 1 || *productModel > std::size(MODEL_PASSWORDS)) {
        qDebug() << "No Password available for provided model!";
        return {};
    }
    // Model 3 reads entry 2, so the table must stay in model order without gaps.
    return password_from(MODEL_PASSWORDS[*productModel - 1]);
}

Registry<VorlatPasswordGenerator>& vorlat_password_generator_registry() {
    return registry_of<VorlatPasswordGenerator>();
}

bool get_operator_password_for_product(cvsw::vorlat::ProductTypeId const& productType,
                                       std::vector<unsigned char>& password,
                                       std::optional<unsigned char> productModel) {
    // Walks a copy, so that a generator that registers another cannot upset the walk.
    auto const generators = vorlat_password_generator_registry();
    for (auto const& generator : generators) {
        // Each answer replaces the one before, so a search that fails after asking a generator
        // leaves password empty.
        password = generator->operatorPassword(productType, productModel);
        if (!password.empty())
            return true;
    }
    return false;
}

} // namespace fwup
