#pragma once

#include "cvsw/log/log.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>

// What the fuzz targets over the program's Qt code share.
namespace cvu::fuzz {

// Every refused input logs; the fuzzer's own output is what matters. Call once, from the initialiser.
inline void silence_logging()
{
    qInstallMessageHandler([](QtMsgType, QMessageLogContext const&, QString const&) {});
    std::fill(std::begin(cvsw::log::detail::LogCore::enabledLevels_),
              std::end(cvsw::log::detail::LogCore::enabledLevels_), false);
}

inline QByteArray bytes_of(std::uint8_t const* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<char const*>(data), static_cast<qsizetype>(size));
}

// Replaces the file by the bytes; a target that cannot write its own files has no meaning left.
inline void write_file(QString const& path, QByteArray const& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

// The file's bytes; none where it cannot be read.
inline QByteArray read_file(QString const& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace cvu::fuzz
