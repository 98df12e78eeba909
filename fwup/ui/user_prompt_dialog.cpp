#include "fwup/ui/user_prompt_dialog.h"

#include "fwup/ui/style_sheet.h"
#include "ui_user_prompt_dialog.h"

#include <QLayout>

#include <algorithm>

namespace fwup {

namespace {
constexpr auto ELLIPSIS = u'\u2026';
} // namespace

UserPromptDialog::UserPromptDialog(QWidget* parent)
    : QDialog(parent)
    , form_(std::make_unique<Ui::UserPromptDialog>())
{
    form_->setupUi(this);
    add_dialog_language_rules(*this);
    // Set after the form's retranslation, so that it reads the same in every language.
    setWindowTitle(QStringLiteral("Action Required"));
    connect(form_->userPromptDialogOkBtn, &QPushButton::clicked, this, &QDialog::close);
}

UserPromptDialog::~UserPromptDialog() = default;

void UserPromptDialog::setPromptText(QString const& text)
{
    form_->userPromptLabel->setText(text);
}

void UserPromptDialog::setPromptList(QString const& text, QStringList const& entries)
{
    auto* label = form_->userPromptLabel;
    label->setTextFormat(Qt::PlainText);
    ensurePolished();
    // The room the dialog leaves its prompt: all there is once the prompt is too tall for it.
    label->setText(QString(entries.size() + 1, u'\n'));
    layout()->invalidate();
    layout()->activate();
    int const width = label->contentsRect().width();
    int const height = label->contentsRect().height();

    auto const metrics = label->fontMetrics();
    QStringList lines;
    for (auto const& entry : entries)
        lines << metrics.elidedText(entry, Qt::ElideRight, width);
    auto const fits = [&](int shown) {
        QStringList kept = lines.mid(0, shown);
        if (shown < lines.size())
            kept << QString(ELLIPSIS);
        label->setText(text.arg(kept.join(u'\n')));
        return label->heightForWidth(width) <= height;
    };
    // No more lines than the room holds at the least.
    int shown = std::min(static_cast<int>(lines.size()), height / metrics.lineSpacing());
    // The last fit tried leaves its text on the label, with no line at all where none fits.
    while (!fits(shown) && shown > 0)
        --shown;
    bool const whole = shown == lines.size() && lines == entries;
    label->setToolTip(whole ? QString() : entries.join(u'\n'));
}

} // namespace fwup
