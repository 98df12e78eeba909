#pragma once

#include "cvsw/vorlat/buffer.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace cvsw::vorlat {

// The buffer of every link: a byte vector whose size may run ahead of the data by prepared bytes.
template <typename Allocator = std::allocator<std::uint8_t>>
class BasicStdVectorBuffer final : public Buffer {
public:
    std::size_t size() const override { return used_; }
    std::uint8_t const* data() const override { return storage_.data(); }

    void consume(Notifier& notifier, std::size_t count) override {
        if (count > used_) {
            notifier.notify(layer::BUFFER, buffer_event::CONSUMED_BEYOND_HELD);
            count = used_;
        }
        storage_.erase(storage_.begin(), storage_.begin() + static_cast<std::ptrdiff_t>(count));
        used_ -= count;
    }

    void clear() override {
        storage_.clear();
        used_ = 0;
    }

    std::size_t freeSpace() const override { return MAX_SIZE - used_; }

    // Never null, also for no bytes on an empty buffer (a vector without storage has no address).
    std::uint8_t* prepare(Notifier&, std::size_t count) override {
        if (storage_.size() < used_ + count)
            storage_.resize(used_ + count);
        if (storage_.capacity() == 0)
            storage_.reserve(1);
        return storage_.data() + used_;
    }

    void commit(Notifier& notifier, std::size_t count) override {
        used_ += count;
        if (used_ > storage_.size()) {
            notifier.notify(layer::BUFFER, buffer_event::COMMITTED_BEYOND_PREPARED);
            used_ = storage_.size();
        }
    }

private:
    static constexpr std::size_t MAX_SIZE = std::numeric_limits<std::int64_t>::max();

    std::vector<std::uint8_t, Allocator> storage_;
    std::size_t used_ = 0;
};

} // namespace cvsw::vorlat
