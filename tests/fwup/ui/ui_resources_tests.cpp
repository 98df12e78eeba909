/*
 * Checks the images, fonts, licence texts and style sheet that the user interface takes from Qt's
 * resource system. Images are decoded and measured, fonts are registered and matched by family,
 * and texts are read as bytes and searched. The list of brandings supplies its own logo and icon
 * paths, so an added branding is covered without a change here.
 */
#include "fwup/ui/branding.h"
#include "fwup/ui/style_sheet.h"
#include "styled_form.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A resource that cannot be opened gives an empty array, so a missing file shows up as a failed
// search for the text expected in it.
QByteArray read_resource(QString const& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(UiResources, EveryImageTheWindowAndItsDialogsNameIsAPicture)
{
    QStringList images = {":/CVL-logo.png",
                          ":/CVL-logo-small.png",
                          ":/about.png",
                          ":/more-options.png",
                          ":/Warning-19.png",
                          ":/expand-list-arrow.png",
                          ":/collapse-list-arrow.png",
                          ":/CVL-Updater-BG-50pct.png",
                          ":/busy-1.png",
                          ":/busy-2.png",
                          ":/busy-3.png"};
    for (auto const& branding : fwup::brandings)
        images << branding.logoPath << branding.iconPath;
    for (auto const* code : {"en", "ar", "de", "es", "fr", "ja", "ko", "mn", "pt", "ru", "zh"})
        images << QStringLiteral(":/lang_flags/%1.png").arg(QLatin1String(code));

    for (auto const& path : images) {
        // The QImage constructor reports no error; a path that is missing or does not decode
        // leaves a null image.
        QImage const image(path);
        EXPECT_FALSE(image.isNull()) << path.toStdString();
    }
}

TEST(UiResources, ArtworkFitsWhereTheWindowShowsIt)
{
    // The brand logo sits in a label 132 pixels high with a margin of 25 on each side.
    for (auto const& branding : fwup::brandings)
        EXPECT_LE(QImage(branding.logoPath).height(), 132 - 2 * 25) << branding.key.toStdString();
    // Flags are scaled into 36 by 24 pixels.
    for (auto const* code : {"en", "ar", "de", "es", "fr", "ja", "ko", "mn", "pt", "ru", "zh"}) {
        auto const size = QImage(QStringLiteral(":/lang_flags/%1.png").arg(QLatin1String(code))).size();
        // Multiplying crosswise compares the proportions without the rounding of an integer
        // division. A flag of 60 by 40 gives 60 * 24 = 1440 and 40 * 36 = 1440, so it scales to 36
        // by 24 undistorted.
        EXPECT_EQ(size.width() * 24, size.height() * 36) << code;
    }
    EXPECT_EQ(QImage(":/Warning-19.png").size(), QSize(19, 19));
    EXPECT_EQ(QImage(":/CVL-Updater-BG-50pct.png").size(), QSize(960, 600));
}

// The window centres each logo's canvas under centred text, so the drawing must be centred on its canvas.
TEST(UiResources, LogosAreDrawnInTheMiddleOfTheirCanvas)
{
    QStringList logos = {":/CVL-logo-small.png"};
    for (auto const& branding : fwup::brandings)
        logos << branding.logoPath;
    for (auto const& path : logos) {
        QImage const image(path);
        // The bounds start crossed, left at the width and right at -1, so an image without one
        // visible pixel still has them crossed when the assertion below compares them.
        int left = image.width();
        int right = -1;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (qAlpha(image.pixel(x, y)) != 0) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_LE(left, right) << path.toStdString();
        // The right bound is the last drawn column itself, hence the + 1. A drawing in columns 10
        // to 89 of a 100 pixel canvas gives (10 + 89 + 1) / 2 = 50, the exact middle; one pixel
        // either way is allowed.
        EXPECT_NEAR((left + right + 1) / 2.0, image.width() / 2.0, 1.0) << path.toStdString();
    }
}

TEST(UiResources, EveryFontLoadsUnderItsFamily)
{
    for (auto const& font : APPLICATION_FONTS) {
        // Each file is registered alone and removed again, so the families listed under its id are
        // those of this file and not of another.
        int const id = QFontDatabase::addApplicationFont(QString::fromLatin1(font.path));
        ASSERT_NE(id, -1) << font.path;
        EXPECT_EQ(QFontDatabase::applicationFontFamilies(id), QStringList{font.family}) << font.path;
        QFontDatabase::removeApplicationFont(id);
    }
    fwup::register_application_fonts();
    EXPECT_TRUE(QFontDatabase::families().contains("PT Sans"));
    // QFontInfo describes the font that was really matched, so a silent fallback to another family
    // would show here.
    EXPECT_EQ(QFontInfo(QFont("PT Sans")).family(), "PT Sans");
    EXPECT_EQ(QFontInfo(QFont("PT Mono")).family(), "PT Mono");
    EXPECT_EQ(QFontInfo(QFont("Noto Sans Arabic UI")).family(), "Noto Sans Arabic UI");
    // The licences the fonts come under travel with them.
    EXPECT_TRUE(read_resource(":/LICENSE-PT-fonts")
                    .contains("ParaType Ltd grants you the right to use, copy, modify the fonts"));
    auto const noto = read_resource(":/LICENSE-Noto-fonts");
    EXPECT_TRUE(noto.contains("Upstream-Name: Noto"));
    EXPECT_TRUE(noto.contains("SIL Open Font License"));
}

TEST(UiResources, QtLicenceGivesTheLicenceTextsThenTheCopyrightNoticesInLatin1)
{
    auto const licence = QString::fromLatin1(read_resource(":/LICENSE-qt"));
    EXPECT_TRUE(licence.trimmed().startsWith("GNU LESSER GENERAL PUBLIC LICENSE"))
        << licence.left(200).toStdString();
    // The search gives -1 for a text that is absent, so the two comparisons below check presence
    // and order together. The LESSER title does not match, as its second word differs.
    auto const gpl = licence.indexOf("GNU GENERAL PUBLIC LICENSE");
    auto const notices = licence.indexOf("Copyright: 2016-2022 The Qt Company Ltd.");
    EXPECT_GT(gpl, 0);
    EXPECT_GT(notices, gpl);
    // Debian's description of its packaging is no notice.
    EXPECT_FALSE(licence.contains("Files-Excluded:"));
    EXPECT_FALSE(licence.contains("Upstream-Name:"));
    // Read as Latin-1, accented names come out whole, not as two characters of UTF-8.
    EXPECT_TRUE(licence.contains(QString::fromUtf8("Klarälvdalens")));
    // The letter ä is the bytes C3 A4 in UTF-8, and C3 read as Latin-1 is this character.
    EXPECT_FALSE(licence.contains(QString::fromUtf8("Ã")));
}

TEST(UiResources, StyleSheetNamesItsBackgroundThroughAPlaceholder)
{
    auto const stored = QString::fromLatin1(read_resource(":/style_sheet.qss"));
    EXPECT_TRUE(stored.contains("border-image: url(${background-image}) 0 0 0 0 stretch stretch"));

    auto const styleSheet = fwup::main_window_style_sheet();
    EXPECT_FALSE(styleSheet.contains("${background-image}"));
    EXPECT_TRUE(styleSheet.contains("border-image: url(:/CVL-Updater-BG-50pct.png) 0 0 0 0 stretch stretch"));
    // The lengths show that one placeholder was replaced and nothing else grew or shrank: the path
    // has 26 characters and the placeholder 19, so the result is 7 longer than the stored text.
    EXPECT_EQ(styleSheet.size(), stored.size() - QString("${background-image}").size() +
                                     QString(":/CVL-Updater-BG-50pct.png").size());
}

} // namespace
