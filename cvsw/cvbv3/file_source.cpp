/*
 * Implements the container storage over a Qt file and over a standard stream; both report failure
 * by exception, the Qt version by checking results and the stream version through its exception
 * mask.
 */
#include "cvsw/cvbv3/file_source.h"

#include <stdexcept>

namespace cvsw::cvbv3 {

QFileSource::QFileSource(QString const& path)
    : file_(path)
{
    if (!file_.exists())
        throw std::runtime_error("File does not exist");
    if (!file_.open(QIODevice::ReadOnly))
        throw std::runtime_error("File could not be opened");
}

std::int64_t QFileSource::size()
{
    return file_.size();
}

void QFileSource::skip(std::int64_t count)
{
    // As in seek: a block without payload must not cost Qt's read buffer.
    if (count == 0)
        return;
    if (!file_.seek(file_.pos() + count))
        throw std::runtime_error("Failed to seek forward");
}

void QFileSource::seek(std::int64_t position)
{
    // Payload reads position the storage before every small read; staying put keeps Qt's read buffer.
    if (file_.pos() == position)
        return;
    if (!file_.seek(position))
        throw std::runtime_error("Failed to seek to exact position");
}

std::int64_t QFileSource::tell()
{
    return file_.pos();
}

int QFileSource::read(char* buffer, int count)
{
    auto const result = file_.read(buffer, count);
    if (result < 0)
        throw std::runtime_error("Failed to read");
    return static_cast<int>(result);
}

StdIfstreamSource::StdIfstreamSource(char const* path)
    : stream_(path, std::ios::in | std::ios::binary)
{
    if (!stream_.is_open())
        throw std::runtime_error("Could not open file");
    // Switched on only after the open check, so a failed open reports the message above; from here
    // on failing seeks and reads throw by themselves.
    stream_.exceptions(std::ios::failbit | std::ios::badbit);
}

std::int64_t StdIfstreamSource::size()
{
    // Found by moving to the end, so the first call changes the read position; later calls return
    // the kept size and leave the stream alone.
    if (size_ == UNKNOWN_SIZE) {
        stream_.seekg(0, std::ios::end);
        size_ = static_cast<std::int64_t>(stream_.tellg());
    }
    return size_;
}

void StdIfstreamSource::skip(std::int64_t count)
{
    stream_.seekg(count, std::ios::cur);
}

void StdIfstreamSource::seek(std::int64_t position)
{
    stream_.seekg(position, std::ios::beg);
}

std::int64_t StdIfstreamSource::tell()
{
    return static_cast<std::int64_t>(stream_.tellg());
}

int StdIfstreamSource::read(char* buffer, int count)
{
    // A read that meets the end early throws here, so the count is returned only for a full read.
    stream_.read(buffer, count);
    return static_cast<int>(stream_.gcount());
}

} // namespace cvsw::cvbv3
