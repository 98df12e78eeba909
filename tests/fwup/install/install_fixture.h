#pragma once

#include "cvsw/vorlat/control_centre.h"
#include "tests/support/control_link_pump.h"
#include "tests/support/emulated_control_pod.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace cvu::test {

// What a worker's run reported, callback by callback.
struct RunRecord {
    int done = 0;
    int failed = 0;
    std::vector<int> progress;

    bool ended() const { return done + failed > 0; }
    auto onDone()
    {
        return [this](auto&&...) {
            ++done;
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
};

// A worker's owner in miniature: a control centre linked to an emulated pod, and files in a folder of
// the test's own.
struct InstallFixture : testing::Test {
    static constexpr int WAIT_LIMIT_MS = 10000;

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
    // The commands of one id the pod received, in order.
    std::vector<EmulatedControlPod::ReceivedCommand> received(std::uint16_t commandId) const
    {
        std::vector<EmulatedControlPod::ReceivedCommand> commands;
        for (auto const& command : pod.received())
            if (command.id == commandId)
                commands.push_back(command);
        return commands;
    }

    QTemporaryDir folder;
    EmulatedControlPod pod{EmulatedControlPod::Firmware::BOOTLOADER};
    std::shared_ptr<cvsw::vorlat::ControlCentre> centre = std::make_shared<cvsw::vorlat::ControlCentre>();
    ControlLinkPump link{centre, pod};
};

} // namespace cvu::test
