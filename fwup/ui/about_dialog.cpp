#include "fwup/ui/about_dialog.h"

#include "fwup/ui/artwork.h"
#include "fwup/ui/branding.h"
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
