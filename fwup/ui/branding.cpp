/*
 * Holds the table of product lines, picks the one in use by its index and finds the name a picture
 * shows from its path. The QString globals are built at start-up in the order they stand here: the
 * maker's paths, the table that copies them, then the selected entry copied from the table. That
 * order must be kept, and static initialisers in other files cannot rely on these objects being
 * built.
 */
#include "fwup/ui/branding.h"

#include <QIcon>

namespace fwup {

namespace {

// Product lines without artwork of their own carry the maker's.
QString const MAKER_LOGO = QStringLiteral(":/CVL-logo.png");
QString const MAKER_ICON = QStringLiteral(":/Corvane-update-App-Icon-No-BG.png");

// Zero-based row in `brandings`, where row 6 has the key "ombrel". A row inserted above it would
// silently select another product line, and operator[] does not check that the index is below 13.
constexpr std::size_t OMBREL = 6;

struct LogoName {
    char const* path;
    char const* name;
};

// Brand names, the same in every language.
constexpr LogoName LOGO_NAMES[] = {
    {":/CVL-logo.png", "Corvane"},
    {":/CVL-logo-small.png", "Corvane"},
    {":/Corvane-update-App-Icon-No-BG.png", "Corvane"},
    {":/ORX-logo.png", "Orbex"},
    {":/TRV-logo.png", "Tarven"},
    {":/Tarven-update-App-Icon-No-BG.png", "Tarven"},
    {":/JX6-logo.png", "JX6"},
    {":/Ombrel-logo.png", "Ombrel"},
    {":/Ombrel-update-App-Icon-No-BG.png", "Ombrel"},
    {":/hollin_logo_white.png", "Hollin"},
    {":/KORVA-PRO-logo.png", "Korva Pro"},
    {":/CV-105-logo.png", "CV 105"},
    {":/CV105-update-App-Icon-No-BG.png", "CV 105"},
    {":/ostrel-logo.png", "Ostrel"},
};

} // namespace

std::array<Branding, 13> const brandings = {{
    {QStringLiteral("corvane"), MAKER_LOGO, MAKER_ICON},
    {QStringLiteral("orbex"), QStringLiteral(":/ORX-logo.png"), MAKER_ICON},
    {QStringLiteral("tarven"), QStringLiteral(":/TRV-logo.png"),
     QStringLiteral(":/Tarven-update-App-Icon-No-BG.png")},
    {QStringLiteral("twq10"), MAKER_LOGO, MAKER_ICON},
    {QStringLiteral("jx6"), QStringLiteral(":/JX6-logo.png"), MAKER_ICON},
    {QStringLiteral("orbex2"), QStringLiteral(":/ORX-logo.png"), MAKER_ICON},
    {QStringLiteral("ombrel"), QStringLiteral(":/Ombrel-logo.png"),
     QStringLiteral(":/Ombrel-update-App-Icon-No-BG.png")},
    {QStringLiteral("Brimlet"), QStringLiteral(":/hollin_logo_white.png"), MAKER_ICON},
    {QStringLiteral("korva_pro"), QStringLiteral(":/KORVA-PRO-logo.png"), MAKER_ICON},
    {QStringLiteral("noru"), MAKER_LOGO, MAKER_ICON},
    {QStringLiteral("cv105"), QStringLiteral(":/CV-105-logo.png"),
     QStringLiteral(":/CV105-update-App-Icon-No-BG.png")},
    {QStringLiteral("brask"), MAKER_LOGO, MAKER_ICON},
    {QStringLiteral("ostrel"), QStringLiteral(":/ostrel-logo.png"), MAKER_ICON},
}};

Branding const selected_branding = brandings[OMBREL];

// Compares whole paths, case included, so a new picture has a name only once it has its own row in
// LOGO_NAMES.
QString logo_name(QString const& path)
{
    for (auto const& logo : LOGO_NAMES)
        if (path == QLatin1String(logo.path))
            return QString::fromLatin1(logo.name);
    return {};
}

QIcon application_icon()
{
    // QIcon itself looks for the "@2x" file beside this path, so artwork_pixmap() is not needed.
    return QIcon(selected_branding.iconPath);
}

} // namespace fwup
