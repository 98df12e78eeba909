#pragma once

// Command classes of three shapes, for the tests of the control-message codec.
// Header-only and free of Qt.

#include "cvsw/vorlat/control/control_message.h"
#include "cvsw/vorlat/control/lpd_vector.h"

#include <cstdint>

namespace cvu::test {

using cvsw::vorlat::control::Mode;

// No body in any mode.
struct BareCommand : cvsw::vorlat::control::Command<0x05> {};

// Three words in INF only.
struct WordsCommand : cvsw::vorlat::control::Command<0x14> {
    std::uint16_t first = 0;
    std::uint16_t second = 0;
    std::uint16_t third = 0;

    void putBody(cvsw::EndianInserter& out, Mode mode) const {
        if (mode != Mode::INF)
            return;
        out.put(first);
        out.put(second);
        out.put(third);
    }
    void getBody(cvsw::BigEndianByteExtractor& in, Mode mode) {
        if (mode != Mode::INF)
            return;
        in.get(first);
        in.get(second);
        in.get(third);
    }
};

// A file id in GET; file id, offset and a u16-counted vector in SET and INF.
struct ChunkCommand : cvsw::vorlat::control::Command<0x4E> {
    std::uint16_t fileId = 0;
    std::uint32_t offset = 0;
    cvsw::vorlat::control::LpdVector<unsigned short> data;

    void putBody(cvsw::EndianInserter& out, Mode mode) const {
        if (mode == Mode::GET || mode == Mode::SET || mode == Mode::INF)
            out.put(fileId);
        if (mode == Mode::SET || mode == Mode::INF) {
            out.put(offset);
            data.put(out);
        }
    }
    void getBody(cvsw::BigEndianByteExtractor& in, Mode mode) {
        if (mode == Mode::GET || mode == Mode::SET || mode == Mode::INF)
            in.get(fileId);
        if (mode == Mode::SET || mode == Mode::INF) {
            in.get(offset);
            data.get(in);
        }
    }
};

// A u8-counted vector in SET and INF.
struct SessionCommand : cvsw::vorlat::control::Command<0x51> {
    cvsw::vorlat::control::LpdVector<unsigned char> session;

    void putBody(cvsw::EndianInserter& out, Mode mode) const {
        if (mode == Mode::SET || mode == Mode::INF)
            session.put(out);
    }
    void getBody(cvsw::BigEndianByteExtractor& in, Mode mode) {
        if (mode == Mode::SET || mode == Mode::INF)
            session.get(in);
    }
};

} // namespace cvu::test
