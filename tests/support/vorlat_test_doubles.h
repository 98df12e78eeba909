/*
 * Stands in for the parts around a codec, so that a test can see what it reports and delivers and
 * can limit the room it gets. A codec reports to the notifier, hands decoded frames to the portal
 * and writes into a buffer, and the test reads the results afterwards. Two helpers convert between
 * plain byte vectors and the library's buffers by copying.
 */
#pragma once

// Test doubles for the framing library. Header-only and free of Qt, so that the fuzz targets share them.

#include "cvsw/vorlat/basic_std_vector_buffer.h"
#include "cvsw/vorlat/buffer.h"
#include "cvsw/vorlat/frame_portal.h"
#include "cvsw/vorlat/notifier.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace cvu::test {

using Bytes = std::vector<std::uint8_t>;

// Tallies every report by (layer, event or counter).
class CountingNotifier final : public cvsw::vorlat::Notifier {
public:
    using Key = std::pair<std::uint8_t, std::uint8_t>;

    // The first report of a pair creates its entry at zero and raises it to one.
    void notify(std::uint8_t layer, std::uint8_t event) override { ++events_[{layer, event}]; }
    void count(std::uint8_t layer, std::uint8_t counter, std::uint32_t increment) override {
        counters_[{layer, counter}] += increment;
    }

    std::uint32_t events(std::uint8_t layer, std::uint8_t event) const {
        return lookup(events_, {layer, event});
    }
    std::uint32_t counter(std::uint8_t layer, std::uint8_t counter) const {
        return lookup(counters_, {layer, counter});
    }
    std::uint32_t codecCounter(std::uint8_t counter) const {
        // this-> is needed because the parameter hides the method of the same name.
        return this->counter(cvsw::vorlat::layer::CODEC, counter);
    }
    std::map<Key, std::uint32_t> const& allEvents() const { return events_; }
    std::map<Key, std::uint32_t> const& allCounters() const { return counters_; }

private:
    static std::uint32_t lookup(std::map<Key, std::uint32_t> const& map, Key key) {
        // find, unlike operator[], adds no entry, so asking about something unreported gives 0 and
        // leaves allEvents() and allCounters() as they were.
        auto const found = map.find(key);
        return found == map.end() ? 0 : found->second;
    }

    std::map<Key, std::uint32_t> events_;
    std::map<Key, std::uint32_t> counters_;
};

struct ReceivedFrame {
    std::uint8_t type;
    Bytes payload;
    friend bool operator==(ReceivedFrame const&, ReceivedFrame const&) = default;
};

// Keeps a copy of every delivered frame; hands out nothing.
class RecordingPortal final : public cvsw::vorlat::FramePortal {
public:
    void receiveFrame(cvsw::vorlat::Notifier&, std::uint8_t frameType, std::uint8_t const* payload,
                      std::size_t size) override {
        // The bytes are copied, so the frames do not depend on the payload pointer after the call.
        frames.push_back({frameType, Bytes(payload, payload + size)});
    }
    bool takeOutboundFrame(cvsw::vorlat::Notifier&, std::uint8_t&, cvsw::vorlat::Buffer*&) override {
        // False means there is nothing to send; the two output arguments are left untouched.
        return false;
    }

    std::vector<ReceivedFrame> frames;
};

// A buffer that can hold at most `limit` bytes: prepare gives null beyond that.
class LimitedBuffer final : public cvsw::vorlat::Buffer {
public:
    explicit LimitedBuffer(std::size_t limit)
        : limit_(limit) {}

    std::size_t size() const override { return inner_.size(); }
    std::uint8_t const* data() const override { return inner_.data(); }
    void consume(cvsw::vorlat::Notifier& notifier, std::size_t count) override {
        inner_.consume(notifier, count);
    }
    void clear() override { inner_.clear(); }
    // With a limit of 10 and 7 bytes held, 3 are free: prepare(3) goes on to the inner buffer and
    // prepare(4) gives null.
    std::size_t freeSpace() const override { return limit_ - inner_.size(); }
    std::uint8_t* prepare(cvsw::vorlat::Notifier& notifier, std::size_t count) override {
        return count > freeSpace() ? nullptr : inner_.prepare(notifier, count);
    }
    void commit(cvsw::vorlat::Notifier& notifier, std::size_t count) override {
        inner_.commit(notifier, count);
    }

private:
    std::size_t limit_;
    cvsw::vorlat::BasicStdVectorBuffer<> inner_;
};

inline cvsw::vorlat::BasicStdVectorBuffer<> buffer_of(Bytes const& bytes) {
    cvsw::vorlat::BasicStdVectorBuffer<> buffer;
    // A throwaway notifier, so that filling the buffer does not show in the tallies a test checks.
    CountingNotifier notifier;
    cvsw::vorlat::append_bytes(notifier, buffer, bytes.data(), bytes.size());
    return buffer;
}

inline Bytes bytes_of(cvsw::vorlat::Buffer const& buffer) {
    return Bytes(buffer.data(), buffer.data() + buffer.size());
}

} // namespace cvu::test
