#pragma once

#include <QString>

#include <array>

class QIcon;

namespace fwup {

// The logo and application icon of one product line the utility can be built for (resource paths).
struct Branding {
    QString key;
    QString logoPath;
    QString iconPath;
};

extern std::array<Branding, 13> const brandings;

// The product line this utility is built for.
extern Branding const selected_branding;

// What a logo or an application icon of the table shows, as assistive technology names it: the name of the
// product line or of the maker. Empty for any other picture.
QString logo_name(QString const& path);

// The selected product line's application icon, at 1x and, on a high-density screen, 2x: the icon of the
// application and of its windows.
QIcon application_icon();

// The maker's service-support page, which the failure page offers whatever its translation says.
inline constexpr char SERVICE_SUPPORT_URL[] = "https://www.corvane.invalid/customer-care/service-support";

} // namespace fwup
