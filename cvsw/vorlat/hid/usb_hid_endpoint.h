#pragma once

#include "cvsw/vorlat/endpoint.h"
#include "cvsw/vorlat/hid/hid_api.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

namespace cvsw::vorlat {

// Moves bytes in HID reports of a fixed size; every write sends one report, every read takes one. The
// device is non-blocking, so neither ever waits.
template <std::uint8_t ReportSize, std::uint8_t ReportId>
class UsbHidEndpoint final : public Endpoint {
public:
    struct Settings {
        // Drop waiting outbound bytes while closed and after a failed write.
        bool discardWhenClosed = true;
        // While closed, try to reopen by ids once per this many calls plus one; 0 never.
        std::uint32_t reopenInterval = 0;
        std::uint16_t reopenVendorId = 0;
        std::uint16_t reopenProductId = 0;
    };

    explicit UsbHidEndpoint(Settings const& settings)
        : settings_(settings) {}

    // Whether a device is open afterwards; on failure hid_api().lastErrorText() says why.
    bool open(QString const& path) {
        device_.reset();
        adopt(hid_api().openPath(path));
        return isOpen();
    }

    bool isOpen() const override { return device_ != nullptr; }

    void write(Notifier& notifier, Buffer& outbound) override {
        if (!deviceAfterReopenAttempt()) {
            if (settings_.discardWhenClosed)
                outbound.clear();
            return;
        }
        if (outbound.size() == 0)
            return;
        std::size_t const count = std::min<std::size_t>(outbound.size(), ReportSize);
        report_.fill(0);
        report_[0] = ReportId;
        std::copy_n(outbound.data(), count, report_.begin() + 1);
        int const result = device_->write(report_);
        if (result < 0) {
            fail(notifier);
            if (settings_.discardWhenClosed)
                outbound.clear();
        } else if (result > 0) {
            outbound.consume(notifier, count);
        }
    }

    void read(Notifier& notifier, Buffer& inbound) override {
        if (!deviceAfterReopenAttempt() || inbound.freeSpace() < ReportSize)
            return;
        std::uint8_t* const room = inbound.prepare(notifier, ReportSize);
        if (room == nullptr)
            return;
        int const result = device_->read(std::span<std::uint8_t>(room, ReportSize));
        if (result < 0)
            fail(notifier);
        else
            inbound.commit(notifier, static_cast<std::size_t>(result));
    }

private:
    void adopt(std::unique_ptr<HidDevice> device) {
        if (!device)
            return;
        device->setNonBlocking(true);
        device_ = std::move(device);
        callsSinceClose_ = 0;
    }

    bool deviceAfterReopenAttempt() {
        if (device_ || settings_.reopenInterval == 0)
            return isOpen();
        if (++callsSinceClose_ > settings_.reopenInterval) {
            callsSinceClose_ = 0;
            adopt(hid_api().open(settings_.reopenVendorId, settings_.reopenProductId, {}));
        }
        return isOpen();
    }

    void fail(Notifier& notifier) {
        notifier.notify(layer::ENDPOINT, endpoint_event::TRANSFER_FAILED);
        device_.reset();
    }

    std::unique_ptr<HidDevice> device_;
    Settings settings_;
    std::array<std::uint8_t, 1 + ReportSize> report_{};
    std::uint32_t callsSinceClose_ = 0;
};

} // namespace cvsw::vorlat
