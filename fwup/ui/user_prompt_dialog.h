#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class UserPromptDialog;
}

namespace fwup {

// A small modal message for a step the user must take, closed with OK.
class UserPromptDialog : public QDialog {
    Q_OBJECT

public:
    explicit UserPromptDialog(QWidget* parent = nullptr);
    ~UserPromptDialog() override;

    void setPromptText(QString const& text);

private:
    std::unique_ptr<Ui::UserPromptDialog> form_;
};

} // namespace fwup
