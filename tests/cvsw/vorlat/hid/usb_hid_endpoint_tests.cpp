/*
 * Drives an endpoint with 64-byte reports against a fake HID bus, checking what crosses between
 * its byte buffers and the device. Each write call sends at most one report and each read call
 * takes at most one, so longer frames need several calls. A failed transfer closes the endpoint
 * and raises an event; after that, calls only count towards the next attempt to reopen. Whether
 * outbound bytes survive while it is closed depends on the settings, and both choices are covered.
 */
#include "cvsw/vorlat/hid/usb_hid_endpoint.h"
#include "tests/support/fake_hid_bus.h"
#include "tests/support/vorlat_test_doubles.h"

#include <gtest/gtest.h>

namespace cvsw::vorlat {
namespace {

using cvu::test::buffer_of;
using cvu::test::Bytes;
using cvu::test::bytes_of;
using cvu::test::CountingNotifier;
using cvu::test::FakeHidBus;
using cvu::test::FakeHidDevice;

using Endpoint64 = UsbHidEndpoint<64, 0>;

QString const PATH = QStringLiteral("/dev/hidraw0");
// The reopen interval is counted in read and write calls, not in time.
Endpoint64::Settings const FACTORY_SETTINGS{
    .discardWhenClosed = true, .reopenInterval = 50, .reopenVendorId = 0, .reopenProductId = 0};

// Starts at 1 so that data can be told from zero padding; this holds for up to 255 bytes, and the
// tests use at most 100.
Bytes counting_bytes(std::size_t count)
{
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = std::uint8_t(i + 1);
    return bytes;
}

// The report as the device receives it: a leading 0, where HIDAPI expects the report id, then 64
// bytes padded with zeros. The data must be no longer than 64 bytes, as the copy does not check.
QByteArray report_of(Bytes const& data)
{
    QByteArray report(65, '\0');
    std::copy(data.begin(), data.end(), report.begin() + 1);
    return report;
}

class UsbHidEndpointTest : public ::testing::Test {
protected:
    FakeHidBus bus;
    // Has to stand between the bus and the endpoint: the endpoint is then created under the
    // override and destroyed before it ends.
    ScopedHidApiOverride override{bus};
    FakeHidDevice device = bus.plug({PATH, 0x1A2B, 0x1111, {}, 0, {}});
    Endpoint64 endpoint{FACTORY_SETTINGS};
    CountingNotifier notifier;
};

TEST_F(UsbHidEndpointTest, WritesOneZeroPaddedReportPerCall)
{
    struct Case {
        std::size_t frameSize;
        std::vector<std::size_t> reportSizes;
    };
    // 100 bytes need two reports, 64 and then the remaining 36 padded with 28 zeros.
    for (auto const& [frameSize, reportSizes] : {Case{20, {20}}, Case{64, {64}}, Case{100, {64, 36}}}) {
        SCOPED_TRACE(frameSize);
        ASSERT_TRUE(endpoint.open(PATH));
        auto const frame = counting_bytes(frameSize);
        auto outbound = buffer_of(frame);
        // The device keeps its reports from one case to the next, so each case counts from here.
        auto const before = device.writtenReports().size();

        // One call more than there are reports: the last finds the buffer empty and must not send
        // a report of padding alone.
        for (std::size_t call = 0; call < reportSizes.size() + 1; ++call)
            endpoint.write(notifier, outbound);

        ASSERT_EQ(device.writtenReports().size() - before, reportSizes.size());
        std::size_t offset = 0;
        for (std::size_t i = 0; i < reportSizes.size(); ++i) {
            Bytes const part(frame.begin() + offset, frame.begin() + offset + reportSizes[i]);
            EXPECT_EQ(device.writtenReports()[qsizetype(before + i)], report_of(part));
            offset += reportSizes[i];
        }
        EXPECT_EQ(outbound.size(), 0u);
    }
}

TEST_F(UsbHidEndpointTest, UnacceptedWriteKeepsTheBytes)
{
    ASSERT_TRUE(endpoint.open(PATH));
    // The device takes nothing but reports no error, so the endpoint stays open and the discard
    // setting does not apply.
    device.setAcceptsWrites(false);
    auto outbound = buffer_of(counting_bytes(10));

    endpoint.write(notifier, outbound);

    EXPECT_EQ(bytes_of(outbound), counting_bytes(10));
    EXPECT_TRUE(endpoint.isOpen());
}

TEST_F(UsbHidEndpointTest, ReadsOneReportPerCallAndNothingWhenNoneWaits)
{
    ASSERT_TRUE(endpoint.open(PATH));
    // A byte already in the buffer shows that reading appends instead of replacing.
    auto inbound = buffer_of({0xAA});
    device.sendReport(QByteArray("\x01\x02", 2));
    device.sendReport(QByteArray("\x03", 1));

    endpoint.read(notifier, inbound);
    EXPECT_EQ(bytes_of(inbound), (Bytes{0xAA, 0x01, 0x02}));
    endpoint.read(notifier, inbound);
    // No report waits for this third call; it must neither add bytes nor raise an event.
    endpoint.read(notifier, inbound);
    EXPECT_EQ(bytes_of(inbound), (Bytes{0xAA, 0x01, 0x02, 0x03}));
    EXPECT_TRUE(notifier.allEvents().empty());
}

TEST_F(UsbHidEndpointTest, TransferErrorClosesTheDeviceAndDropsOutboundBytes)
{
    ASSERT_TRUE(endpoint.open(PATH));
    device.unplug();
    auto outbound = buffer_of(counting_bytes(10));

    endpoint.write(notifier, outbound);

    EXPECT_FALSE(endpoint.isOpen());
    // Dropped because these settings discard when closed; the reopening test below shows the other
    // choice.
    EXPECT_EQ(outbound.size(), 0u);
    // The handle itself must be released, not just marked as closed.
    EXPECT_EQ(device.openHandleCount(), 0);
    EXPECT_EQ(notifier.events(layer::ENDPOINT, endpoint_event::TRANSFER_FAILED), 1u);
}

TEST_F(UsbHidEndpointTest, ReadErrorClosesTheDevice)
{
    ASSERT_TRUE(endpoint.open(PATH));
    device.unplug();
    BasicStdVectorBuffer<> inbound;

    endpoint.read(notifier, inbound);

    EXPECT_FALSE(endpoint.isOpen());
    EXPECT_EQ(inbound.size(), 0u);
    EXPECT_EQ(notifier.events(layer::ENDPOINT, endpoint_event::TRANSFER_FAILED), 1u);
}

TEST_F(UsbHidEndpointTest, ClosedEndpointDropsWritesAndTriesToReopenOncePerInterval)
{
    device.setRefusesOpen(true);
    ASSERT_FALSE(endpoint.open(PATH));
    BasicStdVectorBuffer<> inbound;

    // Fifty calls use up the interval without an attempt. The read after them is the fifty-first
    // call and makes it, so reads and writes share one count.
    for (int call = 1; call <= 50; ++call) {
        auto outbound = buffer_of({0x01});
        endpoint.write(notifier, outbound);
        EXPECT_EQ(outbound.size(), 0u);
    }
    EXPECT_TRUE(bus.idOpenRequests().empty());
    endpoint.read(notifier, inbound);

    ASSERT_EQ(bus.idOpenRequests().size(), 1u);
    // The ids from the settings reach the bus as they are, zeros included.
    EXPECT_EQ(bus.idOpenRequests()[0].vendorId, 0);
    EXPECT_EQ(bus.idOpenRequests()[0].productId, 0);
    EXPECT_EQ(device.writtenReports().size(), 0);
}

TEST_F(UsbHidEndpointTest, ReopenWithRealIdsResumesTraffic)
{
    Endpoint64 reopening({.discardWhenClosed = false, .reopenInterval = 2, .reopenVendorId = 0x1A2B,
                          .reopenProductId = 0x1111});
    ASSERT_TRUE(reopening.open(PATH));
    device.setAcceptsWrites(false);
    device.unplug();
    auto outbound = buffer_of({0x05});
    reopening.write(notifier, outbound);
    ASSERT_FALSE(reopening.isOpen());
    // Kept for the reopened device, since this endpoint does not discard.
    EXPECT_EQ(bytes_of(outbound), Bytes{0x05});

    // Plugging in again gives a new device with its own list of reports, so the resumed write is
    // looked for there.
    auto replugged = bus.plug({PATH, 0x1A2B, 0x1111, {}, 0, {}});
    // With an interval of 2, three calls are enough to wait, reopen and send the kept byte.
    for (int call = 0; call < 3; ++call)
        reopening.write(notifier, outbound);

    EXPECT_TRUE(reopening.isOpen());
    ASSERT_EQ(replugged.writtenReports().size(), 1);
    EXPECT_EQ(replugged.writtenReports()[0], report_of({0x05}));
}

} // namespace
} // namespace cvsw::vorlat
