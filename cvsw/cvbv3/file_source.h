#pragma once

#include <QFile>
#include <QString>

#include <cstdint>
#include <fstream>

namespace cvsw::cvbv3 {

// The random-access storage a container is loaded from and read from later. Sizes and positions are
// 64-bit so that an oversized file is refused instead of being mistaken for a small one.
class FileSource {
public:
    virtual ~FileSource() = default;
    virtual std::int64_t size() = 0;
    // Forward from the current position; the position may then lie beyond the end.
    virtual void skip(std::int64_t count) = 0;
    virtual void seek(std::int64_t position) = 0;
    virtual std::int64_t tell() = 0;
    // Up to `count` bytes from the position; fewer only at the end of the storage.
    virtual int read(char* buffer, int count) = 0;
};

// A file opened read-only through Qt for the object's whole life.
class QFileSource : public FileSource {
public:
    explicit QFileSource(QString const& path);

    std::int64_t size() override;
    void skip(std::int64_t count) override;
    void seek(std::int64_t position) override;
    std::int64_t tell() override;
    int read(char* buffer, int count) override;

private:
    QFile file_;
};

// A file opened through the standard library; its stream throws std::ios_base::failure when it fails,
// for example on a read past the end.
class StdIfstreamSource : public FileSource {
public:
    explicit StdIfstreamSource(char const* path);

    std::int64_t size() override;
    void skip(std::int64_t count) override;
    void seek(std::int64_t position) override;
    std::int64_t tell() override;
    int read(char* buffer, int count) override;

private:
    static constexpr std::int64_t UNKNOWN_SIZE = -1;

    std::ifstream stream_;
    std::int64_t size_ = UNKNOWN_SIZE;
};

} // namespace cvsw::cvbv3
