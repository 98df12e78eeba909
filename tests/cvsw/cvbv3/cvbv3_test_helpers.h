/*
 * Shared helpers for the container tests: one checks the exact type and message of an exception,
 * the others load a container from memory, drain a started data source and make predictable bytes.
 */
#pragma once

#include "cvsw/cvbv3/cvb_block.h"
#include "cvsw/cvbv3/cvb_file.h"
#include "tests/support/containers/memory_sources.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace cvbv3_test {

// Runs `action` and checks that it throws exactly `Exception` with `message`.
template <typename Exception, typename Action>
::testing::AssertionResult throws(Action&& action, std::string const& message)
{
    try {
        action();
    } catch (Exception const& e) {
        // A handler by reference also accepts derived classes, so the dynamic type is compared to
        // insist on the exact one.
        if (typeid(e) != typeid(Exception))
            return ::testing::AssertionFailure() << "threw a subclass with \"" << e.what() << "\"";
        if (e.what() != message)
            return ::testing::AssertionFailure() << "threw \"" << e.what() << "\"";
        return ::testing::AssertionSuccess();
    } catch (std::exception const& e) {
        return ::testing::AssertionFailure() << "threw another type with \"" << e.what() << "\"";
    }
    return ::testing::AssertionFailure() << "did not throw";
}

inline std::unique_ptr<cvsw::cvbv3::CvbFile> load(QByteArray const& bytes)
{
    auto file = std::make_unique<cvsw::cvbv3::CvbFile>();
    file->loadFromFileSource(std::make_unique<cvu::test::ByteArrayFileSource>(bytes));
    return file;
}

// Everything a started source delivers, read in chunks of `chunk` bytes.
inline QByteArray read_all(cvsw::cvbv3::CvbBlock::DataSource& source, std::uint32_t chunk)
{
    QByteArray out;
    std::vector<std::uint8_t> buffer(chunk);
    // Empty reads are counted over the whole run, not in a row. The fifth ends the loop even if
    // the source never reports its end, so a stalled source yields a short result instead of
    // hanging the test.
    for (int emptyReads = 0; emptyReads < 5;) {
        auto const got = source.readChunk(buffer.data(), chunk);
        out.append(reinterpret_cast<char const*>(buffer.data()), got);
        if (got == 0 && (source.endOfData() || ++emptyReads == 5))
            break;
    }
    return out;
}

// Steps by 31 modulo 256: with seed 1 the bytes are 1, 32, 63 and so on. As 31 is odd, values
// repeat only after 256 bytes, so shifted or lost data shows.
inline QByteArray pattern(qsizetype length, int seed = 1)
{
    QByteArray bytes(length, '\0');
    for (qsizetype i = 0; i < length; ++i)
        bytes[i] = static_cast<char>(i * 31 + seed);
    return bytes;
}

} // namespace cvbv3_test
