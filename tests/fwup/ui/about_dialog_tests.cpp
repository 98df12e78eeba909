#include "fwup/ui/about_dialog.h"
#include "fwup/ui/branding.h"
#include "marking_translator.h"
#include "styled_form.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The name and version start-up gives the application, for as long as a test runs.
struct ApplicationIdentity {
    ApplicationIdentity()
    {
        fwup::register_application_fonts();
        QGuiApplication::setApplicationDisplayName("Corvane Update Utility");
        QCoreApplication::setApplicationVersion("3.44.2");
    }
    ~ApplicationIdentity()
    {
        QGuiApplication::setApplicationDisplayName({});
        QCoreApplication::setApplicationVersion({});
    }
};

class AboutDialogTest : public ::testing::Test {
protected:
    template <typename T> T* find(QString const& name) { return dialog.findChild<T*>(name); }

    QString licenceText() { return find<QPlainTextEdit>("selectedCreditsTextEdit")->toPlainText(); }

    ApplicationIdentity identity;
    AboutDialog dialog;
};

TEST_F(AboutDialogTest, OpensWithTheQtLicenceSelectedAndTheApplicationsNameAndVersion)
{
    EXPECT_EQ(dialog.objectName(), "AboutDialog");
    EXPECT_EQ(dialog.size(), QSize(780, 481));
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));

    EXPECT_EQ(find<QLabel>("appNameLabel")->text(), "Corvane Update Utility");
    EXPECT_EQ(find<QLabel>("appVersionLabel")->text(), "3.44.2");
    EXPECT_EQ(find<QLabel>("labelCredits")->text(), "Credits");

    auto const licences = find<QWidget>("licenceItemsFrame")->findChildren<QRadioButton*>();
    ASSERT_EQ(licences.size(), 1);
    EXPECT_EQ(licences[0]->text(), "Qt");
    EXPECT_TRUE(licences[0]->isChecked());

    QFile qtLicence(":/LICENSE-qt");
    ASSERT_TRUE(qtLicence.open(QIODevice::ReadOnly));
    EXPECT_EQ(licenceText(), QString::fromLatin1(qtLicence.readAll()));
    // The licence itself comes first, not a description of how a distribution packaged the library.
    EXPECT_TRUE(licenceText().trimmed().startsWith("GNU LESSER GENERAL PUBLIC LICENSE"));
    auto* pane = find<QPlainTextEdit>("selectedCreditsTextEdit");
    EXPECT_TRUE(pane->isReadOnly());
    EXPECT_EQ(pane->textInteractionFlags(), Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

TEST_F(AboutDialogTest, ShowsTheSelectedLicenceInRed)
{
    dialog.show();
    auto* qt = find<QWidget>("licenceItemsFrame")->findChild<QRadioButton*>();
    auto const image = qt->grab().toImage();
    bool red = false;
    for (int y = 0; y < image.height() && !red; ++y)
        for (int x = 0; x < image.width() && !red; ++x)
            red = image.pixelColor(x, y) == QColor(225, 37, 27);
    EXPECT_TRUE(red);
}

TEST_F(AboutDialogTest, ShowsALicenceFileInTheEncodingAsked)
{
    QTemporaryDir folder;
    QFile file(folder.filePath("licence.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QString::fromUtf8("Copyright Jérôme Müller").toUtf8());
    file.close();

    dialog.displayUtf8Licence(file.fileName());
    EXPECT_EQ(licenceText(), QString::fromUtf8("Copyright Jérôme Müller"));
    dialog.displayLatin1Licence(file.fileName());
    EXPECT_EQ(licenceText(), QString::fromLatin1(QString::fromUtf8("Copyright Jérôme Müller").toUtf8()));

    dialog.displayUtf8Licence(folder.filePath("missing.txt"));
    EXPECT_EQ(licenceText(), "");
}

TEST_F(AboutDialogTest, ScalesTheBrandsIconToItsLabelOnEveryResize)
{
    auto* iconLabel = find<QLabel>("appIconLabel");
    QImage const icon(fwup::selected_branding.iconPath);
    ASSERT_FALSE(icon.isNull());

    dialog.show();
    EXPECT_FALSE(iconLabel->pixmap().isNull());
    EXPECT_LE(iconLabel->pixmap().width(), iconLabel->width());
    EXPECT_LE(iconLabel->pixmap().height(), iconLabel->height());

    iconLabel->setFixedSize(96, 48);
    dialog.resize(800, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(iconLabel->pixmap().size(), QSize(48, 48)); // the icon is square
    EXPECT_EQ(iconLabel->pixmap().toImage(), icon.scaled(48, 48, Qt::KeepAspectRatio, Qt::FastTransformation)
                                                 .convertToFormat(iconLabel->pixmap().toImage().format()));
}

TEST(AboutDialogTexts, TranslatesItsCreditsHeadingUnderItsOwnContext)
{
    MarkingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    AboutDialog dialog;
    QCoreApplication::removeTranslator(&translator);

    EXPECT_EQ(dialog.findChild<QLabel*>("labelCredits")->text(),
              MarkingTranslator::marked("AboutDialog", "Credits"));
    EXPECT_EQ(dialog.findChild<QRadioButton*>()->text(), "Qt");
}

} // namespace
