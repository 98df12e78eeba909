#include "fwup/core/log_message_handler.h"

#include <mutex>

namespace fwup {

QFile logFile;
QFile stdoutFile;

namespace {

QLatin1Char type_letter(QtMsgType type)
{
    switch (type) {
    case QtWarningMsg:
        return QLatin1Char('W');
    case QtCriticalMsg:
        return QLatin1Char('C');
    case QtFatalMsg:
        return QLatin1Char('F');
    default:
        return QLatin1Char('I');
    }
}

void write_line(QFile& file, QByteArray const& bytes)
{
    file.write(bytes);
    file.flush();
}

} // namespace

void log_message_handler(QtMsgType type, QMessageLogContext const& context, QString const& message)
{
    if (type == QtDebugMsg)
        return;

    // The firmware intake logs from its own thread; each line is written whole.
    static std::mutex writing;
    std::lock_guard const lock(writing);
    static QString line;
    line.clear();
    line += QLatin1String("   ");
    // A message that carries no source says nothing of one, rather than an empty "Loc: [:0]".
    if (context.file && *context.file) {
        line += QLatin1String("Loc: [");
        line += QString::fromUtf8(context.file);
        line += QLatin1Char(':');
        line += QString::number(context.line);
        line += QLatin1String("] ");
    }
    line += type_letter(type);
    line += QLatin1String(" - ");
    line += message;
    line += QLatin1Char('\n');

    auto const bytes = line.toLatin1();
    write_line(logFile, bytes);
    write_line(stdoutFile, bytes);
}

} // namespace fwup
