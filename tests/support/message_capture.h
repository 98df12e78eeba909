#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <vector>

namespace cvu::test {

struct CapturedMessage {
    QtMsgType type;
    QString text;
    QString file;
    int line;
};

// Collects every Qt message (debug included) while it lives, and restores the previous handler after.
// Captures nest: the innermost one receives the messages. Messages from other threads are collected too;
// read them once those threads are quiet.
class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(MessageCapture const&) = delete;
    MessageCapture& operator=(MessageCapture const&) = delete;

    std::vector<CapturedMessage> const& messages() const { return messages_; }
    QStringList texts() const;
    bool contains(QString const& fragment) const;
    void clear() { messages_.clear(); }

private:
    static void handle(QtMsgType type, QMessageLogContext const& context, QString const& text);

    std::vector<CapturedMessage> messages_;
    MessageCapture* outer_;
    QtMessageHandler previousHandler_;
};

} // namespace cvu::test
