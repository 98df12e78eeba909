#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

namespace Ui {
class UserPromptDialog;
}

namespace fwup {

// A small modal message for a step the user must take, closed with OK. Its size is fixed; the prompt wraps
// inside it.
class UserPromptDialog : public QDialog {
    Q_OBJECT

public:
    explicit UserPromptDialog(QWidget* parent = nullptr);
    ~UserPromptDialog() override;

    void setPromptText(QString const& text);
    // The prompt with the entries of a list, the files it is about, in place of its "%1": each on a line of
    // its own, shortened at its end when it is wider than the dialog. Entries beyond the room end in "…"; the
    // whole list is then the prompt's tooltip. The entries are plain text, never markup.
    void setPromptList(QString const& text, QStringList const& entries);

private:
    std::unique_ptr<Ui::UserPromptDialog> form_;
};

} // namespace fwup
