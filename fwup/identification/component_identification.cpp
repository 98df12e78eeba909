/*
 * Logs how an identification ended: either with the product type and model that were not
 * recognised, or with the serial number and the detector type found.
 */
#include "fwup/identification/component_identification.h"

#include <QDebug>

namespace fwup {

void log_unknown_product(cvsw::vorlat::ProductTypeId productType, std::uint8_t productModel)
{
    qDebug() << "Received product details do not represent a known product type "
             << cvsw::vorlat::to_cstr(productType) << int(productModel);
}

void log_identified(QString const& serialNumber, DetectorType type)
{
    qDebug() << "We have identified detector with S/N" << serialNumber << "as a"
             << detector_type_to_cstr(type);
}

} // namespace fwup
