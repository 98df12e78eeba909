#include "fwup/ui/branding.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

TEST(Branding, SelectsTheOmbrelLine)
{
    EXPECT_EQ(fwup::selected_branding.key, "ombrel");
    EXPECT_EQ(fwup::selected_branding.logoPath, ":/Ombrel-logo.png");
    EXPECT_EQ(fwup::selected_branding.iconPath, ":/Ombrel-update-App-Icon-No-BG.png");
}

TEST(Branding, LinesWithoutTheirOwnIconCarryTheMakers)
{
    QStringList keys;
    QStringList withMakersIcon;
    for (auto const& branding : fwup::brandings) {
        keys << branding.key;
        if (branding.iconPath == ":/Corvane-update-App-Icon-No-BG.png")
            withMakersIcon << branding.key;
    }
    EXPECT_EQ(keys, (QStringList{"corvane", "orbex", "tarven", "twq10", "jx6", "orbex2", "ombrel", "Brimlet",
                                 "korva_pro", "noru", "cv105", "brask", "ostrel"}));
    EXPECT_EQ(withMakersIcon, (QStringList{"corvane", "orbex", "twq10", "jx6", "orbex2", "Brimlet",
                                           "korva_pro", "noru", "brask", "ostrel"}));
}

} // namespace
