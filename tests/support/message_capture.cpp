/*
 * Routes Qt's messages to the innermost living capture. Qt's handler is a plain function without
 * user data, so a static pointer leads it there. Each capture puts back the pointer and handler it
 * found, so captures must end in reverse order.
 */
#include "message_capture.h"

#include <mutex>

namespace cvu::test {

namespace {
MessageCapture* current = nullptr;
}

MessageCapture::MessageCapture()
    : outer_(current)
    , previousHandler_(qInstallMessageHandler(&MessageCapture::handle))
{
    current = this;
}

MessageCapture::~MessageCapture()
{
    current = outer_;
    qInstallMessageHandler(previousHandler_);
}

QStringList MessageCapture::texts() const
{
    QStringList result;
    for (auto const& message : messages_)
        result << message.text;
    return result;
}

bool MessageCapture::contains(QString const& fragment) const
{
    for (auto const& message : messages_)
        if (message.text.contains(fragment))
            return true;
    return false;
}

void MessageCapture::handle(QtMsgType type, QMessageLogContext const& context, QString const& text)
{
    // Messages also come from the firmware intake's thread.
    static std::mutex capturing;
    std::lock_guard const lock(capturing);
    // Null while the outermost capture is being set up or taken down; a message then is dropped.
    if (current)
        current->messages_.push_back({type, text, QString::fromUtf8(context.file), context.line});
}

} // namespace cvu::test
