/*
 * Switches the language of a running main window through its own menu and checks texts, number
 * format, layout direction and the page shown. The fixture offers every translation and connects
 * the window's request to the same function that start-up uses. Switching changes the translator,
 * the default locale and the layout direction for the whole process, so the fixture puts all three
 * back when it ends.
 */
#include "fwup/app/startup.h"
#include "tests/fwup/ui/main_window_fixture.h"

#include <QGuiApplication>
#include <QMenu>

namespace cvu::test {
namespace {

// The running window with every language of the program, switched from its menu as start-up switches it.
class LanguageSwitch : public MainWindowTest {
public:
    LanguageSwitch()
    {
        for (auto const& translation : fwup::TRANSLATIONS)
            window->addTranslatedLanguage(QString::fromLatin1(translation.code),
                                          QString::fromUtf8(translation.nativeName), QPixmap());
        QCoreApplication::installTranslator(&translator);
        QObject::connect(
            window.get(), &fwup::MainWindow::languageChangeRequested, window.get(),
            [this](QString const& code) { EXPECT_TRUE(fwup::switch_language(code, translator)); });
    }

    ~LanguageSwitch() override
    {
        // The translator is a member of this fixture and has to be uninstalled before it is
        // destroyed.
        QCoreApplication::removeTranslator(&translator);
        QLocale::setDefault(systemLocale);
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }

    void chooseFromMenu(QString const& name)
    {
        // Queued before the press, because the menu takes over once it opens; the lambda then runs
        // while the menu is showing and picks the entry by keyboard.
        QTimer::singleShot(0, qApp, [name] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // Ends only this lambda, not the test, though the failure is still recorded.
            ASSERT_NE(menu, nullptr);
            for (auto* action : menu->actions())
                if (action->text() == name)
                    menu->setActiveAction(action);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        press("languageLabel");
        // The new catalogue reaches the window through the event loop.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
    }

    // Holds the default locale from before any switch, as members are initialised ahead of the
    // constructor's body.
    QLocale const systemLocale;
    QTranslator translator;
};

TEST_F(LanguageSwitch, MenuSwitchesTheRunningWindowAndKeepsItsPage)
{
    auto remote = register_fake<FakeRemoteLocator>(fwup::global_remote_firmware_locator_registry());
    // The size of 3500000 bytes is what the button shows as 3.50MB, and its decimal sign follows
    // the language.
    remote->nextDownloader = std::make_unique<FakeDownloader>(Version{7, 0, 0}, 3500000);
    plugIn();
    poll();
    QTRY_COMPARE(page(), QString("pageDownloadUpdateAvailable"));

    QString const heading = "Updates are available for your device.";
    for (auto const& translation : fwup::TRANSLATIONS) {
        QString const code = QString::fromLatin1(translation.code);
        SCOPED_TRACE(code.toStdString());
        chooseFromMenu(QString::fromUtf8(translation.nativeName));

        EXPECT_EQ(state(), State::AWAIT_FIRMWARE_SELECTION);
        EXPECT_EQ(page(), "pageDownloadUpdateAvailable");
        auto const translated = translator.translate("MainWindow", heading.toUtf8());
        EXPECT_EQ(text("labelUpdatesAvailableForDetector_2"), translated);
        // English may equal its source text. In any other language, equal texts would mean that no
        // translation was found.
        if (code != "en") {
            EXPECT_NE(translated, heading);
        }
        // Formatted by the language's own locale, so 3.5 is expected as "3,50" where a comma is
        // the decimal sign.
        EXPECT_TRUE(text("dlAvailPageDlAndInstallButtonLabel").contains(QLocale(code).toString(3.5, 'f', 2)))
            << text("dlAvailPageDlAndInstallButtonLabel").toStdString();
        EXPECT_EQ(window->layoutDirection(), code == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
    }
    // Returning to English shows that nothing of the last language stays behind, neither its
    // number format nor its direction.
    chooseFromMenu("English");
    EXPECT_EQ(text("dlAvailPageDlAndInstallButtonLabel"), "<b>DOWNLOAD AND INSTALL</b> (3.50MB)");
    EXPECT_EQ(window->layoutDirection(), Qt::LeftToRight);
}

TEST_F(LanguageSwitch, ALanguageWithoutACatalogueChangesNothing)
{
    // No catalogue exists for this code, so the switch must report failure before it touches the
    // locale or the direction.
    EXPECT_FALSE(fwup::switch_language("xx", translator));
    EXPECT_EQ(QLocale(), systemLocale);
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
}

} // namespace
} // namespace cvu::test
