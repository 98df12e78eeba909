#include "fwup/ui/user_prompt_dialog.h"

#include "ui_user_prompt_dialog.h"

namespace fwup {

UserPromptDialog::UserPromptDialog(QWidget* parent)
    : QDialog(parent)
    , form_(std::make_unique<Ui::UserPromptDialog>())
{
    form_->setupUi(this);
    // Set after the form's retranslation, so that it reads the same in every language.
    setWindowTitle(QStringLiteral("Action Required"));
    connect(form_->userPromptDialogOkBtn, &QPushButton::clicked, this, &QDialog::close);
}

UserPromptDialog::~UserPromptDialog() = default;

void UserPromptDialog::setPromptText(QString const& text)
{
    form_->userPromptLabel->setText(text);
}

} // namespace fwup
