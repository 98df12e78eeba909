#pragma once

#include "cvsw/vorlat/codec.h"
#include "cvsw/vorlat/control_centre.h"
#include "fwup/connection/connection_mechanism.h"
#include "fwup/connection/frame_handler.h"
#include "fwup/connection/hid_connection_mechanism_factory.h"
#include "fwup/connection/vorlat_connection.h"
#include "tests/support/fake_hid_bus.h"
#include "tests/support/fake_vorlat_device.h"
#include "tests/support/scoped_registration.h"
#include "tests/support/vorlat_test_doubles.h"

#include <QSharedPointer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace fwup::test {

using cvsw::vorlat::ScopedHidApiOverride;
using cvu::test::Bytes;
using cvu::test::FakeHidBus;
using cvu::test::FakeVorlatDevice;
using cvu::test::ReceivedFrame;
namespace frame_type = cvsw::vorlat::frame_type;

// Registers a factory for the life of a test.
class ScopedFactoryRegistration : public cvu::test::ScopedRegistration<ConnectionMechanismFactory> {
public:
    explicit ScopedFactoryRegistration(QSharedPointer<ConnectionMechanismFactory> factory)
        : ScopedRegistration(vorlat_connection_mechanism_factory_registry(), std::move(factory))
    {
    }
};

// A control centre that keeps every message dispatched to it (header, id and body, as received) and may
// run a reaction to each.
struct RecordingCentre {
    std::shared_ptr<cvsw::vorlat::ControlCentre> centre = std::make_shared<cvsw::vorlat::ControlCentre>();
    std::vector<Bytes> messages;
    std::function<void(Bytes const&)> reaction;

    RecordingCentre()
    {
        centre->setInterceptFunction([this](cvsw::vorlat::control::Mode mode,
                                            cvsw::vorlat::control::Group group, std::uint16_t id,
                                            std::uint8_t const* body, std::size_t size) {
            // Sized first: GCC 12 warns falsely of an overflow when bytes are inserted behind an initializer list.
            Bytes message(3 + size);
            message[0] = std::uint8_t(std::uint8_t(mode) << 6 | group);
            message[1] = std::uint8_t(id >> 8);
            message[2] = std::uint8_t(id);
            std::copy_n(body, size, message.begin() + 3);
            messages.push_back(message);
            if (reaction)
                reaction(message);
            return true;
        });
    }
};

struct RecordingFrameHandler final : FrameHandler {
    void handleFrame(std::uint8_t frameType, QByteArray const& payload) override
    {
        frames.push_back({frameType, Bytes(payload.begin(), payload.end())});
    }
    std::vector<ReceivedFrame> frames;
};

// A frame-speaking device on the fake HID bus, reached through a registered HID factory.
class HidDeviceTest : public ::testing::Test {
protected:
    std::shared_ptr<VorlatConnection> connect(QString const& location)
    {
        auto connection = VorlatConnection::establishConnection(location);
        EXPECT_NE(connection, nullptr) << location.toStdString();
        return connection;
    }

    FakeHidBus bus;
    ScopedHidApiOverride hidOverride{bus};
    FakeVorlatDevice device{bus, QStringLiteral("/dev/hidraw0")};
    ScopedFactoryRegistration hidFactory{QSharedPointer<HidConnectionMechanismFactory>::create()};
};

template <typename CodecType>
bool codec_is(cvsw::vorlat::Codec const* codec)
{
    return dynamic_cast<CodecType const*>(codec) != nullptr;
}

// Pumps the connection, with the event loop run in between, until the condition holds or the time is up.
bool pump_until(VorlatConnection& connection, std::function<bool()> const& done, int timeoutMs = 5000);

} // namespace fwup::test
