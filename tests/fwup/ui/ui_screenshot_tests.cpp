#include "catalogue_language.h"
#include "fwup/ui/about_dialog.h"
#include "fwup/ui/branding.h"
#include "fwup/ui/user_prompt_dialog.h"
#include "main_window_fixture.h"
#include "styled_form.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionComboBox>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

// Renders each page of the window in every language, its language menu and its dialogs as a person sees them.
// When CVU_SCREENSHOT_DIR names a folder, the pictures are kept there for a person to look at; the tests
// check what a person would find wrong in them: text cut off at any side, buttons without room beside their
// text, paired buttons of two widths, a drop-down arrow outside its box, a menu that does not belong to the
// window.

namespace cvu::test {
namespace {

// Room a button leaves on each side of its text, in pixels.
constexpr int BUTTON_SIDE_ROOM = 8;

void keep_picture(QImage const& picture, QString const& name)
{
    auto const folder = qEnvironmentVariable("CVU_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        picture.save(folder + '/' + name + ".png");
}

void keep_picture(QWidget& widget, QString const& name)
{
    keep_picture(widget.grab().toImage(), name);
}

bool is_text_control(QWidget* widget)
{
    return qobject_cast<QPushButton*>(widget) != nullptr || widget->property("cvswFakeButton").toBool();
}

// The visible labels and buttons with a text.
QList<QWidget*> text_widgets(QWidget* container)
{
    QList<QWidget*> found;
    for (auto* widget : container->findChildren<QWidget*>())
        if (widget->isVisibleTo(container) && !widget->property("text").toString().isEmpty() &&
            (qobject_cast<QLabel*>(widget) || qobject_cast<QPushButton*>(widget)))
            found << widget;
    return found;
}

// How far a pixel must change to count as the text's: the faint edge of a smoothed stroke is not.
constexpr int INK_THRESHOLD = 64;

bool differs(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) > INK_THRESHOLD || std::abs(qGreen(a) - qGreen(b)) > INK_THRESHOLD ||
           std::abs(qBlue(a) - qBlue(b)) > INK_THRESHOLD || std::abs(qAlpha(a) - qAlpha(b)) > INK_THRESHOLD;
}

// The widget as it paints itself, on black, so that its white and red texts stand out where it leaves its
// background to the window.
QImage picture_of(QWidget* widget)
{
    auto const ratio = widget->devicePixelRatioF();
    QImage picture(widget->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::black);
    widget->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}

// Where the widget paints its text, in the pixels of its picture: the widget drawn with its text against it
// drawn without.
QRect text_ink(QWidget* widget, QImage const& with)
{
    auto const text = widget->property("text");
    widget->setProperty("text", QString());
    QImage const without = picture_of(widget);
    widget->setProperty("text", text);
    int left = with.width();
    int right = -1;
    int top = with.height();
    int bottom = -1;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (differs(with.pixel(x, y), without.pixel(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

QString describe(QWidget* widget, QString const& fault)
{
    return QStringLiteral("%1 (%2): %3")
        .arg(widget->objectName(), widget->property("text").toString(), fault);
}

// The texts that need more room than they were given, or whose painting reaches the widget's edge, where
// the widget cuts it off.
QStringList cut_off_texts(QWidget* container)
{
    QStringList cut;
    for (auto* widget : text_widgets(container)) {
        auto* label = qobject_cast<QLabel*>(widget);
        auto const needed = label != nullptr && label->wordWrap()
                                ? QSize(0, label->heightForWidth(label->width()))
                                : widget->sizeHint();
        if (needed.width() > widget->width() || needed.height() > widget->height())
            cut << describe(widget, QStringLiteral("needs %1x%2, has %3x%4")
                                        .arg(needed.width())
                                        .arg(needed.height())
                                        .arg(widget->width())
                                        .arg(widget->height()));
        QImage const picture = picture_of(widget);
        auto const ink = text_ink(widget, picture);
        if (ink.isEmpty())
            cut << describe(widget, QStringLiteral("draws no text"));
        else if (ink.top() == 0 || ink.bottom() == picture.height() - 1)
            cut << describe(widget, QStringLiteral("text on rows %1 to %2 of %3")
                                        .arg(ink.top())
                                        .arg(ink.bottom())
                                        .arg(picture.height()));
    }
    return cut;
}

// Buttons and label-buttons whose text comes closer to their sides than a person's finger needs.
QStringList crowded_buttons(QWidget* container)
{
    QStringList crowded;
    for (auto* widget : text_widgets(container)) {
        if (!is_text_control(widget))
            continue;
        QImage const picture = picture_of(widget);
        auto const ink = text_ink(widget, picture);
        int const room = qRound(BUTTON_SIDE_ROOM * picture.devicePixelRatio());
        if (!ink.isEmpty() && (ink.left() < room || picture.width() - 1 - ink.right() < room))
            crowded << describe(widget, QStringLiteral("text from %1 to %2 of %3 pixels")
                                            .arg(ink.left())
                                            .arg(ink.right())
                                            .arg(picture.width()));
    }
    return crowded;
}

// Buttons that stand side by side or one above the other, as a pair.
std::vector<std::pair<char const*, char const*>> const PAIRED_CONTROLS = {
    {"updatesAvailPageInstallButton", "updatesAvailPageQuitButton"},
    {"dlAvailPageDlAndInstallButtonLabel", "dlAvailPageQuitButton"},
    {"restorePageGoButtonLabel", "restorePageCancelButton"},
    {"installFailedTryAgainButton", "installFailedQuitButton"},
};

QStringList unequal_pairs(QWidget* container)
{
    QStringList unequal;
    for (auto const& [first, second] : PAIRED_CONTROLS) {
        auto* a = container->findChild<QWidget*>(first);
        auto* b = container->findChild<QWidget*>(second);
        if (a->isVisibleTo(container) && b->isVisibleTo(container) && a->width() != b->width())
            unequal << QStringLiteral("%1 %2, %3 %4").arg(first).arg(a->width()).arg(second).arg(b->width());
    }
    return unequal;
}

// Whether the combo box paints anything outside its own rectangle, as its drop-down arrow may; drawn
// without the clip that its window would give it.
bool paints_outside(QComboBox* combo)
{
    constexpr int margin = 40;
    QImage picture(combo->size().grownBy(QMargins() + margin), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.translate(margin, margin);
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.currentText = combo->currentText();
        option.subControls = QStyle::SC_All;
        combo->style()->drawComplexControl(QStyle::CC_ComboBox, &option, &painter, combo);
    }
    QRect const inside(QPoint(margin, margin), combo->size());
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (!inside.contains(x, y) && qAlpha(picture.pixel(x, y)) != 0)
                return true;
    return false;
}

// The longest row of red pixels in the area, as a red flag draws it.
int widest_red_run(QImage const& picture, QRect const& area)
{
    auto const ratio = picture.devicePixelRatio();
    int widest = 0;
    for (int y = qRound(area.top() * ratio); y < qRound((area.bottom() + 1) * ratio); ++y) {
        int run = 0;
        for (int x = qRound(area.left() * ratio); x < qRound((area.right() + 1) * ratio); ++x) {
            auto const pixel = picture.pixel(x, y);
            bool const red = qRed(pixel) > 180 && qGreen(pixel) < 90 && qBlue(pixel) < 90;
            run = red ? run + 1 : 0;
            widest = std::max(widest, run);
        }
    }
    return widest;
}

TEST(UiScreenshots, EveryPageOfTheFormShowsItsTextsWhole)
{
    StyledForm styled;
    styled.window.show();
    auto* pages = styled.form.stackedWidget;
    for (int index = 0; index < pages->count(); ++index) {
        pages->setCurrentIndex(index);
        QCoreApplication::processEvents();
        keep_picture(styled.window, QStringLiteral("form_%1_%2")
                                        .arg(index, 2, 10, QChar('0'))
                                        .arg(pages->currentWidget()->objectName()));
        EXPECT_EQ(cut_off_texts(pages->currentWidget()).join('\n').toStdString(), "") << index;
    }
}

// The window in screenshot mode, every page filled with sample values, in one of the program's languages.
class UiScreenshotsOfTheWindow : public MainWindowTest, public ::testing::WithParamInterface<std::string> {
public:
    UiScreenshotsOfTheWindow()
    {
        QGuiApplication::setApplicationDisplayName("Corvane Update Utility");
        QCoreApplication::setApplicationVersion("3.44.2");
        fwup::add_translated_languages(*window);
        window->setScreenshotMode(true);
        language.use(code());
        window->setLanguageFlagIcon(fwup::language_flag(code()));
        // Laid out in the language's direction, as the window is long before anyone presses anything.
        QCoreApplication::processEvents();
    }
    ~UiScreenshotsOfTheWindow() override
    {
        QGuiApplication::setApplicationDisplayName({});
        QCoreApplication::setApplicationVersion({});
    }

    QString code() const { return QString::fromStdString(GetParam()); }
    QString pictureName(QString const& what) const
    {
        return QStringLiteral("window_%1_%2").arg(code(), what);
    }

    CatalogueLanguage language;
};

TEST_P(UiScreenshotsOfTheWindow, EveryPageShowsItsTextsWholeWithRoomAroundThem)
{
    auto* pages = widget<QStackedWidget>("stackedWidget");
    for (int index = 0; index < pages->count(); ++index) {
        pages->setCurrentIndex(index);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        auto const name = pictureName(
            QStringLiteral("%1_%2").arg(index, 2, 10, QChar('0')).arg(pages->currentWidget()->objectName()));
        SCOPED_TRACE(name.toStdString());
        keep_picture(*window, name);
        EXPECT_EQ(cut_off_texts(window.get()).join('\n').toStdString(), "");
        EXPECT_EQ(crowded_buttons(window.get()).join('\n').toStdString(), "");
        EXPECT_EQ(unequal_pairs(window.get()).join('\n').toStdString(), "");
        for (auto* combo : window->findChildren<QComboBox*>())
            if (combo->isVisibleTo(window.get())) {
                EXPECT_FALSE(paints_outside(combo)) << combo->objectName().toStdString();
            }
    }
}

TEST_P(UiScreenshotsOfTheWindow, TheInstallingPageSaysWhyItStaysOpenWhole)
{
    reachInstalling();
    EXPECT_FALSE(window->close());
    QCoreApplication::processEvents();
    keep_picture(*window, pictureName("09_pageInstalling_close_refused"));
    EXPECT_TRUE(widget("labelInstallingCloseRefused")->isVisible());
    EXPECT_EQ(cut_off_texts(window.get()).join('\n').toStdString(), "");
}

TEST_P(UiScreenshotsOfTheWindow, LanguageMenuBelongsToTheWindow)
{
    auto* flag = widget("languageLabel");
    bool opened = false;
    onNextModal([&](QWidget* popup) {
        auto* menu = qobject_cast<QMenu*>(popup);
        ASSERT_NE(menu, nullptr);
        opened = true;
        QImage picture = window->grab().toImage();
        {
            QPainter painter(&picture);
            painter.drawImage(menu->pos() - window->mapToGlobal(QPoint(0, 0)), menu->grab().toImage());
        }
        keep_picture(picture, pictureName("language_menu"));

        // Dark as the window, above the flag and inside the window, the flags at a size that shows them.
        QImage const drawn = menu->grab().toImage();
        EXPECT_LT(qGray(drawn.pixel(drawn.width() / 2, qRound(2 * drawn.devicePixelRatio()))), 80);
        // Right above the flag, from its leading edge; a screen too small for that place moves the menu.
        QRect const flagArea(flag->mapToGlobal(QPoint(0, 0)), flag->size());
        QRect above(QPoint(0, flagArea.top() - menu->height()), menu->size());
        if (window->isRightToLeft())
            above.moveRight(flagArea.right());
        else
            above.moveLeft(flagArea.left());
        if (menu->screen()->availableGeometry().contains(above)) {
            EXPECT_EQ(menu->geometry(), above);
        }
        EXPECT_TRUE(QRect(window->mapToGlobal(QPoint(0, 0)), window->size()).contains(menu->geometry()));
        EXPECT_GE(widest_red_run(drawn, menu->actionGeometry(menu->actions().constLast())),
                  24 * drawn.devicePixelRatio())
            << "the last flag, China's, drawn too small";

        // The names as the languages write them, the current one marked.
        QStringList names;
        QStringList marked;
        for (auto* action : menu->actions()) {
            names << action->text();
            if (action->isChecked())
                marked << action->data().toString();
        }
        QStringList expected;
        for (auto const& translation : fwup::TRANSLATIONS)
            expected << QString::fromUtf8(translation.nativeName);
        EXPECT_EQ(names, expected);
        EXPECT_EQ(marked, QStringList{code()});
    });
    QTest::mousePress(flag, Qt::LeftButton);
    EXPECT_TRUE(opened);
}

TEST_P(UiScreenshotsOfTheWindow, DialogsShowTheirTextsWhole)
{
    AboutDialog about(window.get());
    about.setWindowTitle(QStringLiteral("About %1").arg(QGuiApplication::applicationDisplayName()));
    about.show();
    QCoreApplication::processEvents();
    keep_picture(about, pictureName("about_dialog"));
    EXPECT_EQ(cut_off_texts(&about).join('\n').toStdString(), "");

    // The window's prompts in this language: files of a drop refused, one and three, and a link that did not
    // open.
    auto const refused = QCoreApplication::translate("fwup::MainWindow", "Not a firmware file:\n%1");
    struct Prompt {
        char const* name;
        std::function<void(fwup::UserPromptDialog&)> fill;
    };
    for (auto const& [name, fill] : std::vector<Prompt>{
             {"one_refused_file",
              [&](fwup::UserPromptDialog& prompt) {
                  prompt.setPromptList(refused, {"dropme-not-firmware.cvb"});
              }},
             {"three_refused_files",
              [&](fwup::UserPromptDialog& prompt) {
                  prompt.setPromptList(refused, {"dropme-not-firmware.cvb",
                                                 "dropme-not-firmware-module (copy).cvb", "notes.txt"});
              }},
             {"link_not_opened", [](fwup::UserPromptDialog& prompt) {
                  prompt.setPromptText(QCoreApplication::translate(
                                           "fwup::MainWindow",
                                           "The page of the Corvane service centre could not be opened. "
                                           "Its address is:\n%1")
                                           .arg(fwup::SERVICE_SUPPORT_URL));
              }}}) {
        SCOPED_TRACE(name);
        fwup::UserPromptDialog prompt(window.get());
        fill(prompt);
        prompt.show();
        QCoreApplication::processEvents();
        keep_picture(prompt, pictureName(QStringLiteral("user_prompt_dialog_%1").arg(name)));
        EXPECT_EQ(cut_off_texts(&prompt).join('\n').toStdString(), "");
        EXPECT_EQ(prompt.size(), QSize(250, 180));
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, UiScreenshotsOfTheWindow, ::testing::ValuesIn(CatalogueLanguage::codes()),
                         [](auto const& info) { return info.param; });

} // namespace
} // namespace cvu::test
