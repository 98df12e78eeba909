/*
 * Checks the table of brandings, the one selected from it, and the names given to logo and icon
 * paths. Colours are compared by reducing each picture to its dominant hue, which tolerates
 * differences in shape and size. The table tests pin both the keys and their order, so adding,
 * removing or moving a branding means updating the lists here.
 */
#include "fwup/ui/branding.h"

#include <QColor>
#include <QImage>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

// The hue, in tens of degrees, that most of a picture's opaque, strongly coloured pixels have; -1 for none.
int main_hue(QString const& path)
{
    // An image that fails to load has no width or height, so both loops are skipped and the result
    // is -1.
    QImage const image(path);
    std::map<int, int> pixels;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (auto const colour = image.pixelColor(x, y);
                colour.alpha() == 255 && colour.hsvSaturation() > 128)
                ++pixels[colour.hsvHue() / 10];
    // On a tie the lowest bin wins, because the map is ordered and max_element keeps the first
    // maximum.
    auto const most = std::max_element(pixels.begin(), pixels.end(),
                                       [](auto const& a, auto const& b) { return a.second < b.second; });
    return most == pixels.end() ? -1 : most->first;
}

TEST(Branding, SelectsTheOmbrelLine)
{
    EXPECT_EQ(fwup::selected_branding.key, "ombrel");
    EXPECT_EQ(fwup::selected_branding.logoPath, ":/Ombrel-logo.png");
    EXPECT_EQ(fwup::selected_branding.iconPath, ":/Ombrel-update-App-Icon-No-BG.png");
}

TEST(Branding, TheSelectedLinesIconIsInTheColourOfItsLogo)
{
    auto const logoHue = main_hue(fwup::selected_branding.logoPath);
    // Without this, two pictures lacking any strong colour would both give -1 and pass as
    // matching.
    ASSERT_NE(logoHue, -1);
    EXPECT_EQ(main_hue(fwup::selected_branding.iconPath), logoHue);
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

// Assistive technology names each logo and icon after the brand it shows.
TEST(Branding, EveryLogoAndIconHasTheNameOfItsBrand)
{
    for (auto const& branding : fwup::brandings) {
        EXPECT_FALSE(fwup::logo_name(branding.logoPath).isEmpty()) << branding.logoPath.toStdString();
        EXPECT_FALSE(fwup::logo_name(branding.iconPath).isEmpty()) << branding.iconPath.toStdString();
    }
    EXPECT_EQ(fwup::logo_name(fwup::selected_branding.logoPath), "Ombrel");
    EXPECT_EQ(fwup::logo_name(":/CVL-logo-small.png"), "Corvane");
    EXPECT_EQ(fwup::logo_name(":/about.png"), "");
}

} // namespace
