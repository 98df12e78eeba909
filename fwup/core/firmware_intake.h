#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <cstddef>
#include <functional>
#include <memory>

namespace fwup {

class FirmwareCatalog;

// What one file gave the catalog.
struct FirmwareTaken {
    // Found by the parsers, whether or not the catalog took them.
    std::size_t found = 0;
    bool allTaken = true;
};

// Offers a file to every registered parser in turn and gives all the firmware they find to the catalog at
// once. A parser that throws counts as finding none.
FirmwareTaken add_firmware_from_file(QString const& path, FirmwareCatalog& catalog);

// Takes firmware files into the catalog on a thread of its own, one file after the other in the order they
// were given, so that the window goes on painting and answering while a large or crafted file is read.
// Its thread changes the catalog while the GUI thread reads it: everyone else reaches the catalog through
// `catalog()`, which lets one call in at a time, and the state machine waits for the intake to settle
// before it concludes from the catalog. Made, used and destroyed on the GUI thread.
class FirmwareIntake : public QObject {
    Q_OBJECT

public:
    using Refusal = std::function<void(QStringList const& refusedPaths)>;

    explicit FirmwareIntake(FirmwareCatalog& catalog, QObject* parent = nullptr);
    // Reads whatever it was given before it returns: a dropped file is taken although the window has gone.
    ~FirmwareIntake() override;
    FirmwareIntake(FirmwareIntake const&) = delete;
    FirmwareIntake& operator=(FirmwareIntake const&) = delete;

    // The catalog for the GUI thread, one call at a time with the intake's.
    FirmwareCatalog& catalog();

    // Every file below the folder, walked on the intake thread.
    void takeFolder(QString const& folder);
    // Once all of them are read, `refused` runs on the GUI thread with those that held no firmware, unless
    // `receiver` is gone by then.
    void takeFiles(QStringList const& paths, QObject* receiver, Refusal refused);

    // A downloaded file, read as dropped files are; `taken` runs on the GUI thread with what it gave, unless
    // `receiver` is gone by then.
    void takeDownload(QString const& path, QObject* receiver, std::function<void(FirmwareTaken)> taken);

    // Something given is still being read.
    bool isBusy() const { return pending_ > 0; }

signals:
    // Everything given so far is read and in the catalog.
    void settled();

private:
    class SerialisedCatalog;

    // Runs `read` on the intake thread, then what it returned on the GUI thread.
    void enqueue(std::function<std::function<void()>()> read);

    std::unique_ptr<SerialisedCatalog> catalog_;
    QThread thread_;
    // Lives on the intake thread; the reads are queued to it.
    QObject* reader_;
    int pending_ = 0;
};

} // namespace fwup
