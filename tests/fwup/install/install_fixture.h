#pragma once

#include "cvsw/vorlat/control_centre.h"
#include "cvsw/vorlat/hid/hid_api.h"
#include "fwup/connection/hid_connection_mechanism_factory.h"
#include "fwup/core/global_registries.h"
#include "fwup/identification/hid_detector_locator.h"
#include "fwup/identification/pellam_detector_identifier.h"
#include "tests/support/control_link_pump.h"
#include "tests/support/emulated_control_pod.h"
#include "tests/support/emulated_pellam_detector.h"
#include "tests/support/fake_hid_bus.h"
#include "tests/support/fake_vorlat_device.h"
#include "tests/support/registered_password_generators.h"
#include "tests/support/scoped_registration.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace cvu::test {

inline constexpr int INSTALL_WAIT_LIMIT_MS = 60000;

// What a worker's run reported, callback by callback.
struct RunRecord {
    int done = 0;
    int failed = 0;
    std::vector<int> progress;
    QString location;

    bool ended() const { return done + failed > 0; }
    auto onDone()
    {
        return [this](auto&&... result) {
            ++done;
            if constexpr (sizeof...(result) == 1 && (std::is_convertible_v<decltype(result), QString> && ...))
                location = (QString(result), ...);
        };
    }
    auto onFailure()
    {
        return [this](auto&&...) {
            ++failed;
        };
    }
    auto onProgress()
    {
        return [this](auto percent) {
            progress.push_back(int(percent.value()));
        };
    }
    bool progressNeverFalls() const { return std::is_sorted(progress.begin(), progress.end()); }
};

// Files in a folder of the test's own.
struct TestFiles {
    QString writeFile(QString const& name, QByteArray const& content)
    {
        auto const path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }
    // Bytes that differ from one offset to the next, so that a misplaced chunk shows.
    static QByteArray patterned(qsizetype size, int seed = 0)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = char((i * 31 + i / 256 + seed) & 0xFF);
        return bytes;
    }
    static QByteArray bytes_of(std::vector<std::uint8_t> const& bytes)
    {
        return QByteArray(reinterpret_cast<char const*>(bytes.data()), qsizetype(bytes.size()));
    }
    // The file as the unit holds it once complete.
    static QByteArray complete_file(EmulatedControlPod const& unit, std::uint16_t id)
    {
        auto const file = unit.storedFile(id);
        return file && file->complete ? bytes_of(file->bytes) : QByteArray("<not complete>");
    }

    QTemporaryDir folder;
};

// A worker's owner in miniature: a control centre linked to an emulated pod, without a transport.
struct PodLink {
    // The commands of one id the pod received, in order.
    std::vector<EmulatedControlPod::ReceivedCommand> received(std::uint16_t commandId) const
    {
        std::vector<EmulatedControlPod::ReceivedCommand> commands;
        for (auto const& command : pod.received())
            if (command.id == commandId)
                commands.push_back(command);
        return commands;
    }

    EmulatedControlPod pod{EmulatedControlPod::Firmware::BOOTLOADER};
    std::shared_ptr<cvsw::vorlat::ControlCentre> centre = std::make_shared<cvsw::vorlat::ControlCentre>();
    ControlLinkPump link{centre, pod};
};

// A Pellam detector on the fake HID bus, found by the family's HID locators, identified by its identifier
// and reached through the HID connection factory, with the family's operator passwords.
struct DetectorOnBus {
    static inline QString const POD_SERIAL = QStringLiteral("00112233445566778899aabbccddeeff");
    static constexpr int RESET_ABSENCE_MS = 100;

    DetectorOnBus()
    {
        detector.pod().identity().productModel = 1;
        detector.tamber().identity().productModel = 3;
        detector.setResetAbsenceMs(RESET_ABSENCE_MS);
    }
    // The units' commands of one id, in the order they arrived.
    std::vector<EmulatedControlPod::ReceivedCommand> logged(EmulatedPellamDetector::Unit unit,
                                                            std::uint16_t commandId) const
    {
        std::vector<EmulatedControlPod::ReceivedCommand> commands;
        for (auto const& [from, command] : detector.commandLog())
            if (from == unit && command.id == commandId)
                commands.push_back(command);
        return commands;
    }

    FakeHidBus bus;
    cvsw::vorlat::ScopedHidApiOverride hidOverride{bus};
    ScopedRegistration<fwup::ConnectionMechanismFactory> hidFactory{
        fwup::vorlat_connection_mechanism_factory_registry(),
        QSharedPointer<fwup::HidConnectionMechanismFactory>::create()};
    ScopedRegistration<fwup::DetectorLocator> primaryLocator{
        fwup::global_detector_locator_registry(),
        QSharedPointer<fwup::HidDetectorLocator>::create(FakeVorlatDevice::vendorId(),
                                                         EmulatedPellamDetector::PRIMARY_PRODUCT_ID)};
    ScopedRegistration<fwup::DetectorLocator> alternateLocator{
        fwup::global_detector_locator_registry(),
        QSharedPointer<fwup::HidDetectorLocator>::create(FakeVorlatDevice::vendorId(),
                                                         EmulatedPellamDetector::ALTERNATE_PRODUCT_ID)};
    // A test that identifies the detector otherwise resets it first.
    std::optional<ScopedRegistration<fwup::DetectorIdentifier>> identifier{
        std::in_place, fwup::global_detector_identifier_registry(),
        QSharedPointer<fwup::PellamDetectorIdentifier>::create(std::nullopt)};
    std::optional<RegisteredPasswordGenerators> generators{std::in_place};
    EmulatedPellamDetector detector{bus, QStringLiteral("/dev/hidraw0")};
};

struct InstallFixture : testing::Test, TestFiles, PodLink {
    static constexpr int WAIT_LIMIT_MS = 10000;
};

struct DetectorFixture : testing::Test, TestFiles, DetectorOnBus {
    bool waitFor(RunRecord const& run, int limitMs = INSTALL_WAIT_LIMIT_MS)
    {
        return QTest::qWaitFor([&] { return run.ended(); }, limitMs);
    }
};

} // namespace cvu::test
