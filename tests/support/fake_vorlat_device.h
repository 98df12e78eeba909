#pragma once

#include "cvsw/vorlat/codec.h"
#include "tests/support/fake_hid_bus.h"
#include "tests/support/vorlat_test_doubles.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace cvu::test {

// A device on a FakeHidBus that speaks Vorlat frames through one of the real codecs, in 64-byte reports
// with report id 0. It decodes what the host writes and can answer from its frame handler, at once or
// later from the event loop.
class FakeVorlatDevice {
public:
    // The maker's, from the key material: the factories under test serve this device.
    static std::uint16_t vendorId();
    static constexpr std::uint16_t COBS_PRODUCT_ID = 0x1111;
    static constexpr int REPORT_SIZE = 64;

    FakeVorlatDevice(FakeHidBus& bus, QString const& path, std::uint16_t productId = COBS_PRODUCT_ID,
                     std::unique_ptr<cvsw::vorlat::Codec> codec = nullptr);
    ~FakeVorlatDevice();
    FakeVorlatDevice(FakeVorlatDevice const&) = delete;
    FakeVorlatDevice& operator=(FakeVorlatDevice const&) = delete;

    // "HID::0x…::0x…::path"
    QString location() const;
    FakeHidDevice& hid() { return hid_; }

    // Every frame the host sent, in order.
    std::vector<ReceivedFrame> const& received() const { return received_; }
    void clearReceived() { received_.clear(); }
    // Called with each frame the host sends.
    void setFrameHandler(std::function<void(ReceivedFrame const&)> handler) { handler_ = std::move(handler); }

    // Encodes the frames one after another into one byte stream and queues it as reports.
    void sendFrames(std::vector<ReceivedFrame> const& frames);
    void sendFrame(std::uint8_t type, Bytes const& payload) { sendFrames({{type, payload}}); }

private:
    void takeReport(QByteArray const& report);

    FakeHidDevice hid_;
    std::unique_ptr<cvsw::vorlat::Codec> codec_;
    cvsw::vorlat::BasicStdVectorBuffer<> frame_;
    CountingNotifier notifier_;
    std::vector<ReceivedFrame> received_;
    std::function<void(ReceivedFrame const&)> handler_;
};

} // namespace cvu::test
