#include "fwup/ui/about_dialog.h"

#include "fwup/ui/artwork.h"
#include "fwup/ui/branding.h"
#include "fwup/ui/style_sheet.h"
#include "ui_about_dialog.h"

#include <QFile>
#include <QGuiApplication>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// An unreadable file gives an empty text, so the licence pane is left empty.
QByteArray read_licence(QString const& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent)
    , form_(std::make_unique<Ui::AboutDialog>())
{
    form_->setupUi(this);
    fwup::add_dialog_language_rules(*this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    icon_ = fwup::artwork_pixmap(fwup::selected_branding.iconPath);

    // One entry per licence; a spacer keeps the entries at the top of the list.
    auto* licences = new QVBoxLayout(form_->licenceItemsFrame);
    auto* qtLicence = new QRadioButton(QStringLiteral("Qt"), form_->licenceItemsFrame);
    licences->addWidget(qtLicence);
    licences->addItem(new QSpacerItem(1, 1, QSizePolicy::Fixed, QSizePolicy::Expanding));
    connect(qtLicence, &QRadioButton::clicked, this,
            [this] { displayLatin1Licence(QStringLiteral(":/LICENSE-qt")); });
    qtLicence->click();

    form_->appNameLabel->setText(QGuiApplication::applicationDisplayName());
    form_->appVersionLabel->setText(QCoreApplication::applicationVersion());
    form_->appIconLabel->setAccessibleName(fwup::logo_name(fwup::selected_branding.iconPath));
    // The licence pane is named by its heading.
    form_->labelCredits->setBuddy(form_->selectedCreditsTextEdit);

    // The keyboard goes in reading order: the list, its licence, the way out, where it starts, not in the
    // text.
    setTabOrder(qtLicence, form_->selectedCreditsTextEdit);
    setTabOrder(form_->selectedCreditsTextEdit, form_->closeButton);
    // Enter presses it, as the default button; Esc closes the box as well.
    connect(form_->closeButton, &QPushButton::clicked, this, &QDialog::reject);
    form_->closeButton->setFocus();
}

AboutDialog::~AboutDialog() = default;

void AboutDialog::displayLatin1Licence(QString const& path)
{
    form_->selectedCreditsTextEdit->setPlainText(QString::fromLatin1(read_licence(path)));
}

void AboutDialog::displayUtf8Licence(QString const& path)
{
    form_->selectedCreditsTextEdit->setPlainText(QString::fromUtf8(read_licence(path)));
}

void AboutDialog::resizeEvent(QResizeEvent* event)
{
    // Scaled to the screen's pixels rather than the label's, so that a high-density screen shows it sharp.
    auto const ratio = form_->appIconLabel->devicePixelRatio();
    auto icon =
        icon_.scaled(form_->appIconLabel->size() * ratio, Qt::KeepAspectRatio, Qt::FastTransformation);
    icon.setDevicePixelRatio(ratio);
    form_->appIconLabel->setPixmap(icon);
    QDialog::resizeEvent(event);
}
