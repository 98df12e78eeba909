#pragma once

#include <QDialog>
#include <QPixmap>

#include <memory>

namespace Ui {
class AboutDialog;
}

// The application's name, version and icon, and the licence texts of the libraries it is built with.
class AboutDialog : public QDialog {
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent = nullptr);
    ~AboutDialog() override;

    void displayLatin1Licence(QString const& path);
    void displayUtf8Licence(QString const& path);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::unique_ptr<Ui::AboutDialog> form_;
    QPixmap icon_;
};
