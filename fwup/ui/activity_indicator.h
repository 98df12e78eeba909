#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class ActivityIndicator;
}

namespace fwup {

// A busy animation of three frames, 400 ms each, running from construction to destruction.
class ActivityIndicator : public QWidget {
    Q_OBJECT

public:
    explicit ActivityIndicator(QWidget* parent = nullptr);
    ~ActivityIndicator() override;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    std::unique_ptr<Ui::ActivityIndicator> form_;
    int frameIndex_ = -1;
};

} // namespace fwup
