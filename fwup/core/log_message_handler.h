#pragma once

#include <QFile>
#include <QtGlobal>

namespace fwup {

// The run's log file and standard output; start-up opens both, the message handler writes to both.
extern QFile logFile;
extern QFile stdoutFile;

// Drops debug messages and writes every other one as "   Loc: [file:line] X - text" to both files.
void log_message_handler(QtMsgType type, QMessageLogContext const& context, QString const& message);

} // namespace fwup
