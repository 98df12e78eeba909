/*
 * Checks both the result and the cost of taking in a container whose blocks claim every hardware
 * version. The fixture registers the Pellam parser and catalog manager for its own lifetime, and
 * the test builds a container, adds it to a filesystem catalog and compares the manifest on disk
 * entry by entry. ManifestSaves watches the catalog folder through inotify from before the catalog
 * is opened, so the number of saves can be checked apart from what they contain.
 */
#include "fwup/core/firmware_intake.h"
#include "fwup/core/global_registries.h"
#include "fwup/firmware/filesystem_firmware_catalog.h"
#include "fwup/firmware/pellam_catalog_manager.h"
#include "tests/fwup/firmware/pellam_containers.h"
#include "tests/support/scoped_registration.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

using namespace firmware_test;
using cvu::test::ContainerBuilder;
using cvu::test::ScopedRegistration;

constexpr auto MANIFEST = "firmware_file_catalog.json";
// All 32 bits are set, which claims hardware versions 0 to 31.
constexpr std::uint32_t EVERY_HARDWARE_VERSION = 0xFFFFFFFF;

// Counts the manifests put in place in a folder: each save links or renames a whole new file under the
// manifest's name.
class ManifestSaves {
public:
    explicit ManifestSaves(QString const& folder)
        : fd_(::inotify_init1(IN_NONBLOCK))
    {
        EXPECT_GE(fd_, 0);
        // IN_MOVED_TO reports a rename onto a name and IN_CREATE a new file or link. Writing into
        // an existing file raises neither, so a save made in place would not be counted.
        EXPECT_GE(::inotify_add_watch(fd_, folder.toLocal8Bit().constData(), IN_MOVED_TO | IN_CREATE), 0);
    }
    ~ManifestSaves() { ::close(fd_); }
    ManifestSaves(ManifestSaves const&) = delete;
    ManifestSaves& operator=(ManifestSaves const&) = delete;

    // Drains the events queued since the last call and adds them to a running total, so a second
    // call returns all saves so far and not just the new ones.
    int count()
    {
        // Aligned for inotify_event because the events are read in place through a pointer cast.
        alignas(inotify_event) std::array<char, 64 * 1024> buffer{};
        // On the non-blocking descriptor an empty queue makes read() return -1, which ends the
        // loop instead of waiting.
        for (ssize_t read; (read = ::read(fd_, buffer.data(), buffer.size())) > 0;) {
            for (ssize_t at = 0; at < read;) {
                auto const* event = reinterpret_cast<inotify_event const*>(buffer.data() + at);
                if (event->len > 0 && (event->mask & (IN_MOVED_TO | IN_CREATE)) &&
                    qstrcmp(event->name, MANIFEST) == 0)
                    ++saves_;
                // Events vary in size: a fixed struct followed by len bytes of padded name.
                // Stepping by the struct alone would land inside the name.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return saves_;
    }

private:
    int fd_;
    int saves_ = 0;
};

class PellamIntakeTest : public ::testing::Test {
protected:
    // The folder has to exist before ManifestSaves can put a watch on it.
    PellamIntakeTest() { QDir().mkpath(catalogFolder()); }

    QString catalogFolder() const { return folder.filePath("catalog"); }

    // Reads the manifest afresh at each call. A missing key or broken JSON gives an empty array.
    QJsonArray entries() const
    {
        QFile file(QDir(catalogFolder()).filePath(MANIFEST));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object().value("OMBREL").toArray();
    }

    QTemporaryDir folder;
    ScopedRegistration<fwup::FirmwareFileParser> parser{
        fwup::global_firmware_file_parser_registry(),
        QSharedPointer<fwup::PellamFirmwareFileParser>::create(pellam_parser())};
    ScopedRegistration<fwup::ICatalogManager> manager{fwup::legacy_catalog_manager_registry(),
                                                      QSharedPointer<fwup::PellamCatalogManager>::create()};
};

// Eight blocks that all claim every hardware version and share one pairing and compatibility id: their
// pairs multiply to 12,288, but the catalog keeps one entry per control-pod version and hardware version,
// the last pair of each, so the container adds 64 entries and no more work than that.
TEST_F(PellamIntakeTest, AContainerOfEveryHardwareVersionIsTakenInAsTheEntriesItAddsWithOneSave)
{
    auto const every = [](cvsw::cvbv3::SoftwareVersion version) {
        return revisioned(version, EVERY_HARDWARE_VERSION, 7, pairing(1));
    };
    ContainerBuilder builder;
    // Blocks 0 and 1 are control pods, 2 to 4 CPUAPP, 5 CPUNET, 6 and 7 graphics. The pairs come
    // to 2 * 32 control-pod choices times 3 * 32 CPUAPP choices times 2 graphics, or 12,288.
    builder.add(control_pod(every({6, 1, 0})))
        .add(control_pod(every({6, 2, 0})))
        .add(cpu_app(every({1, 4, 0})))
        .add(cpu_app(every({1, 4, 1})))
        .add(cpu_app(every({1, 4, 2})))
        .add(cpu_net(pairing(1)))
        .add(graphics(pairing(1)))
        .add(graphics(pairing(1)));
    auto const path = builder.writeTo(folder.path(), "every-hardware-version.cvb");

    ManifestSaves saves(catalogFolder());
    {
        fwup::FilesystemFirmwareCatalog catalog{QDir(catalogFolder())};
        EXPECT_EQ(fwup::add_firmware_from_file(path, catalog).found, 64u);
        // Counted while the catalog is still alive, so a save made by its destructor could not
        // stand in for the one expected here.
        EXPECT_EQ(saves.count(), 1);
    }

    QJsonArray expected;
    for (auto const& [controlPodVersion, controlPodBlock] : {std::pair{"6.1.0", 0}, {"6.2.0", 1}}) {
        // Array comparison respects order, so entries must run by control-pod version and then
        // hardware version. The last candidates win: CPUAPP block 4, Tamber hardware version 31
        // and graphics block 7. The checksum is copied from the first entry, so the comparison
        // shows only that all entries share it.
        for (int hardwareVersion = 0; hardwareVersion < 32; ++hardwareVersion)
            expected.append(QJsonObject{{"controlPodVersion", controlPodVersion},
                                        {"tamberSoftwareVersion", "1.4.2"},
                                        {"firmwareMd5Checksum", entries().at(0)["firmwareMd5Checksum"]},
                                        {"compatibleControlPodHardwareVersion", hardwareVersion},
                                        {"tamberHardwareVersion", 31},
                                        {"rxaBlockIndex", controlPodBlock},
                                        {"cpuAppBlockIndex", 4},
                                        {"cpuNetBlockIndex", 5},
                                        {"graphicalAssetsBlockIndex", 7}});
    }
    EXPECT_EQ(entries(), expected);
}

} // namespace
