#include "fwup/app/startup.h"
#include "fwup/ui/branding.h"
#include "main_window_fixture.h"
#include "marking_translator.h"

#include <QDir>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace cvu::test {
namespace {

class Languages : public MainWindowTest {
public:
    void addLanguages()
    {
        window->addTranslatedLanguage("en", "English", fwup::language_flag("en"));
        window->addTranslatedLanguage("de", "Deutsch", fwup::language_flag("de"));
        window->addTranslatedLanguage("ja", QString::fromUtf8("日本語"), fwup::language_flag("ja"));
    }

    // Opens the language menu, lets the step act on it and says what was asked for.
    QStringList pickFromMenu(std::function<void(QMenu*)> step)
    {
        QSignalSpy requests(window.get(), &fwup::MainWindow::languageChangeRequested);
        QTimer::singleShot(0, qApp, [step = std::move(step)] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            EXPECT_NE(menu, nullptr);
            if (menu != nullptr)
                step(menu);
        });
        press("languageLabel", Qt::RightButton);
        QStringList codes;
        for (auto const& request : requests)
            codes << request.at(0).toString();
        return codes;
    }

    static void choose(QMenu* menu, QString const& name)
    {
        for (auto* action : menu->actions())
            if (action->text() == name)
                menu->setActiveAction(action);
        QTest::keyClick(menu, Qt::Key_Return);
    }

    void sendLanguageChange()
    {
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(window.get(), &change);
    }
};

TEST_F(Languages, FlagIsHiddenUntilALanguageIsAddedAndShowsTheCurrentOne)
{
    EXPECT_FALSE(visible("languageLabel"));
    addLanguages();
    EXPECT_TRUE(visible("languageLabel"));
    window->setLanguageFlagIcon(fwup::language_flag("de"));
    // The flag keeps its size inside the room for the focus ring.
    label("languageLabel")->ensurePolished();
    EXPECT_EQ(label("languageLabel")->contentsRect().size(), QSize(36, 24));
    EXPECT_TRUE(label("languageLabel")->hasScaledContents());
    EXPECT_EQ(label("languageLabel")->pixmap().toImage(), fwup::language_flag("de").toImage());
}

TEST_F(Languages, MenuListsTheLanguagesInOrderAndAsksForTheOneChosen)
{
    addLanguages();
    QStringList names;
    QStringList codes;
    auto const asked = pickFromMenu([&](QMenu* menu) {
        for (auto* action : menu->actions()) {
            names << action->text();
            codes << action->data().toString();
            EXPECT_FALSE(action->icon().isNull());
        }
        choose(menu, "Deutsch");
    });
    EXPECT_EQ(names, (QStringList{"English", "Deutsch", QString::fromUtf8("日本語")}));
    EXPECT_EQ(codes, (QStringList{"en", "de", "ja"}));
    EXPECT_EQ(asked, QStringList{"de"});

    // The current language is asked for again; a dismissed menu asks for nothing.
    EXPECT_EQ(pickFromMenu([](QMenu* menu) { choose(menu, "Deutsch"); }), QStringList{"de"});
    EXPECT_EQ(pickFromMenu([](QMenu* menu) { QTest::keyClick(menu, Qt::Key_Escape); }), QStringList());
}

TEST_F(Languages, RetranslationKeepsThePageAndFillsTheWindowsOwnTexts)
{
    register_fake<FakeRemoteLocator>(fwup::global_remote_firmware_locator_registry());
    plugIn();
    poll();
    ASSERT_EQ(page(), "pageIdentified");

    MarkingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    sendLanguageChange();
    QCoreApplication::removeTranslator(&translator);

    EXPECT_EQ(page(), "pageIdentified");
    EXPECT_EQ(state(), State::SEARCHING_FOR_UPDATES);
    EXPECT_EQ(
        text("labelDetectorIdentifiedCheckingForUpdates"),
        MarkingTranslator::marked("MainWindow", "%1 identified.\n\nChecking for updates...").arg("OMBREL"));
    EXPECT_EQ(text("labelConnectADetectorToCheckForUpdates"),
              MarkingTranslator::marked("MainWindow", "Connect a device to check for updates"));
}

// Whatever a catalogue writes, the failure page links to the maker's service page only.
class LinkChangingTranslator : public QTranslator {
public:
    QString translate(char const*, char const* source, char const*, int) const override
    {
        if (QString::fromUtf8(source).contains("service-support"))
            return "Contact <a href='https://elsewhere.example/'>us</a> or <A "
                   "HREF=javascript:run()>here</A>.";
        return {};
    }
    bool isEmpty() const override { return false; }
};

TEST_F(Languages, FailurePageLinksToTheServicePageWhateverTheCatalogueSays)
{
    auto const link = QStringLiteral("href=\"%1\"").arg(fwup::SERVICE_SUPPORT_URL);
    EXPECT_TRUE(text("labelnstallFailedContactServiceCentre").contains(link));
    EXPECT_TRUE(label("labelnstallFailedContactServiceCentre")->openExternalLinks());

    LinkChangingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    sendLanguageChange();
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(text("labelnstallFailedContactServiceCentre"),
              QStringLiteral("Contact <a %1>us</a> or <A %1>here</A>.").arg(link));
}

// The shape of a character in the font a label writes it in.
QImage drawn(QFont font, QString const& text)
{
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    font.setPixelSize(48);
    painter.setFont(font);
    painter.drawText(picture.rect(), Qt::AlignCenter, text);
    return picture;
}

TEST_F(Languages, EachScriptTakesTheShapesOfTheLanguage)
{
    QLocale const before;
    auto* heading = label("labelConnectADetectorToCheckForUpdates");
    QString const bone = QString::fromUtf8("骨");
    QString const arabic = QString::fromUtf8("تثبيت");
    struct Case {
        char const* code;
        QStringList families;
        QString sample;
    };
    for (auto const& c : {Case{"zh", {"Noto Sans CJK SC"}, bone}, Case{"ja", {"Noto Sans CJK JP"}, bone},
                          Case{"ko", {"Noto Sans CJK KR"}, bone}, Case{"zh", {"Noto Sans CJK SC"}, bone},
                          // The window's own Arabic font, whose heights give its lines their room.
                          Case{"ar", {"Noto Sans Arabic UI", "PT Sans"}, arabic}}) {
        QLocale::setDefault(QLocale(c.code));
        sendLanguageChange();
        heading->ensurePolished();
        EXPECT_EQ(heading->font().families(), c.families) << c.code;
        EXPECT_EQ(drawn(heading->font(), c.sample), drawn(QFont(c.families.first()), c.sample)) << c.code;
    }
    EXPECT_NE(drawn(QFont("Noto Sans CJK SC"), bone), drawn(QFont("Noto Sans CJK JP"), bone));

    for (auto const* code : {"ru", "de"}) {
        QLocale::setDefault(QLocale(code));
        sendLanguageChange();
        heading->ensurePolished();
        EXPECT_EQ(heading->font().families(), QStringList{"PT Sans"}) << code;
    }
    QLocale::setDefault(before);
}

TEST_F(Languages, ScreenshotModeFillsTheSampleValues)
{
    window->setScreenshotMode(true);
    sendLanguageChange();
    EXPECT_EQ(text("dlAvailPageDlAndInstallButtonLabel"), "<b>DOWNLOAD AND INSTALL</b> (3.50MB)");
    EXPECT_EQ(text("restorePageGoButtonLabel"), "<b>DOWNLOAD AND INSTALL</b> (3.50MB)");
    EXPECT_EQ(text("downloadPageProgressLabel"), "Download progress (20%)");
    EXPECT_EQ(text("installPageProgressLabel"), "Installation progress (20%)");
    EXPECT_EQ(widget<QProgressBar>("installPageProgressBar")->value(), 20);
    EXPECT_EQ(page(), "pagePleaseConnect");

    // Pages the run has not built show a sample detector and its versions, and one restore heading.
    EXPECT_EQ(text("labelDetectorIdentifiedCheckingForUpdates"),
              "OMBREL identified.\n\nChecking for updates...");
    EXPECT_EQ(text("updatesAvailPageNewVersionLabel"), "New software version: 6.2.0");
    EXPECT_EQ(text("restorePageCurrentVersionLabel"), "Current software version: 6.1.0");
    auto* restorePage = widget("pageRestoreAPreviousVersion");
    EXPECT_TRUE(widget("labelRestoreAPreviousUpdateVersion")->isVisibleTo(restorePage));
    EXPECT_FALSE(widget("labelNoPreviousUpdateVersionsAvailable")->isVisibleTo(restorePage));
    EXPECT_FALSE(widget("restorePageCancelGoldButton")->isVisibleTo(restorePage));
}

TEST_F(Languages, ScreenshotModeLeavesWhatTheRunHasBuilt)
{
    plugIn(control_pod({5, 0, 0}));
    poll();
    ASSERT_EQ(page(), "pageDetectorUpToDate");
    window->setScreenshotMode(true);
    sendLanguageChange();
    EXPECT_EQ(text("upToDatePageCurrentVersionLabel"), "Current software version: 5.0.0");
    EXPECT_EQ(text("updatesAvailPageCurrentVersionLabel"), "Current software version: 6.1.0");
}

TEST_F(Languages, ScreenshotsOfEveryPageGoToTheCurrentFolder)
{
    QTemporaryDir folder;
    auto const previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    fwup::for_marketing_only___screen_shot_each_screen("en", window.get());
    QDir::setCurrent(previous);

    QStringList expected;
    for (int index = 0; index < 12; ++index)
        expected << QStringLiteral("cuu_en_%1.png").arg(index, 2, 10, QChar('0'));
    EXPECT_EQ(QDir(folder.path()).entryList({"*"}, QDir::Files), expected);
    QImage const first(folder.filePath("cuu_en_00.png"));
    QImage const last(folder.filePath("cuu_en_11.png"));
    EXPECT_EQ(first.size(), QSize(960, 600));
    EXPECT_NE(first, last);
    EXPECT_EQ(page(), "pageInstallationFailed");
}

} // namespace
} // namespace cvu::test
