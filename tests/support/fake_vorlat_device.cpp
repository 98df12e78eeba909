/*
 * Plugs a fake HID device into the bus and turns its reports into Vorlat frames and back. What the
 * host writes goes through the codec's decoder, and the frames that come out are stored and then
 * shown to the frame handler. Frames for the host are encoded into one stream, which is then cut
 * into reports.
 */
#include "tests/support/fake_vorlat_device.h"

#include "cvsw/security/key_material.h"
#include "cvsw/vorlat/mcobs1_codec.h"

#include <algorithm>

namespace cvu::test {

FakeVorlatDevice::FakeVorlatDevice(FakeHidBus& bus, QString const& path, std::uint16_t productId,
                                   std::unique_ptr<cvsw::vorlat::Codec> codec)
    : hid_(bus.plug({path, vendorId(), productId, QString(), 0, {}}))
    , codec_(codec ? std::move(codec) : std::make_unique<cvsw::vorlat::Mcobs1Codec>())
{
    hid_.setWriteHandler([this](QByteArray const& report) { takeReport(report); });
}

FakeVorlatDevice::~FakeVorlatDevice()
{
    // The write handler captures this, so it is removed before the members it uses are destroyed.
    hid_.setWriteHandler({});
}

std::uint16_t FakeVorlatDevice::vendorId()
{
    return cvsw::security::key_material_u16(cvsw::security::KeyMaterialId::MAKER_USB_VENDOR_ID);
}

QString FakeVorlatDevice::location() const
{
    auto const& info = hid_.info();
    return QStringLiteral("HID::0x%1::0x%2::%3")
        .arg(info.vendorId, 4, 16, QLatin1Char('0'))
        .arg(info.productId, 4, 16, QLatin1Char('0'))
        .arg(info.path);
}

void FakeVorlatDevice::sendFrames(std::vector<ReceivedFrame> const& frames)
{
    cvsw::vorlat::BasicStdVectorBuffer<> stream;
    for (auto const& frame : frames)
        codec_->encode(notifier_, frame.type, buffer_of(frame.payload), stream);
    auto const bytes = bytes_of(stream);
    // A stream of 150 bytes leaves as reports of 64, 64 and 22 bytes; the last one is not padded
    // here.
    for (std::size_t offset = 0; offset < bytes.size(); offset += REPORT_SIZE) {
        auto const count = std::min<std::size_t>(REPORT_SIZE, bytes.size() - offset);
        hid_.sendReport(QByteArray(reinterpret_cast<char const*>(bytes.data() + offset), qsizetype(count)));
    }
}

void FakeVorlatDevice::takeReport(QByteArray const& report)
{
    // The report id is not part of the stream; the padding zeros are skipped by every decoder.
    auto const data = report.mid(1);
    auto const input = buffer_of(Bytes(data.begin(), data.end()));
    RecordingPortal portal;
    // frame_ is a member so that its content carries over to the next report; the portal is new
    // for each one.
    codec_->decode(notifier_, input, frame_, portal);
    for (auto const& frame : portal.frames) {
        // Stored first, so the handler already finds the frame in received().
        received_.push_back(frame);
        if (handler_)
            handler_(frame);
    }
}

} // namespace cvu::test
