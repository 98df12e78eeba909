#pragma once

#include "cvsw/vorlat/control/product_type_id.h"
#include "fwup/core/registry.h"

#include <optional>
#include <vector>

namespace fwup {

// Gives the OPERATOR password of the products it knows. Passwords are never logged.
class VorlatPasswordGenerator {
public:
    virtual ~VorlatPasswordGenerator() = default;
    // Empty when the generator has no password for that product type and model.
    virtual std::vector<unsigned char> operatorPassword(cvsw::vorlat::ProductTypeId productType,
                                                        std::optional<unsigned char> productModel) = 0;
};

// The Pellam control pod, bootloader and application, of product model 1 or of a model not known.
class PellamVorlatPasswordGenerator final : public VorlatPasswordGenerator {
public:
    std::vector<unsigned char> operatorPassword(cvsw::vorlat::ProductTypeId productType,
                                                std::optional<unsigned char> productModel) override;
};

// The Ostrel wireless module, models 1 to 4.
class OstrelVorlatPasswordGenerator final : public VorlatPasswordGenerator {
public:
    std::vector<unsigned char> operatorPassword(cvsw::vorlat::ProductTypeId productType,
                                                std::optional<unsigned char> productModel) override;
};

// Filled by the family registrations; asked in insertion order.
Registry<VorlatPasswordGenerator>& vorlat_password_generator_registry();

// Asks the registered generators in order until one gives a password, which is then in password.
// With none registered, password is left as it was.
bool get_operator_password_for_product(cvsw::vorlat::ProductTypeId const& productType,
                                       std::vector<unsigned char>& password,
                                       std::optional<unsigned char> productModel);

} // namespace fwup
