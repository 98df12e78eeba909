/*
 * Answers the update state machine's questions about detectors, catalog files, images and
 * downloads from public fields that a test sets, and records what was asked. RegisteredFakes puts
 * the basic set into the global registries and keeps shared pointers to it, so a test steers the
 * very objects the machine finds there; the other fakes are added by the tests that need them.
 * StateSignalLog turns the machine's signals into text lines and step() builds the lines expected
 * for one transition, so the two must keep the same format. The registries are shared by the whole
 * process and are therefore emptied before and after use.
 */
#pragma once

#include "fwup/contracts/detector_identifier.h"
#include "fwup/contracts/detector_locator.h"
#include "fwup/contracts/detector_updater.h"
#include "fwup/contracts/firmware_catalog.h"
#include "fwup/contracts/firmware_file_parser.h"
#include "fwup/contracts/firmware_image_extractor.h"
#include "fwup/core/detector_upgrade_readiness_checker.h"
#include "fwup/core/firmware_downloader.h"
#include "fwup/core/firmware_update_state_machine.h"
#include "fwup/core/global_registries.h"
#include "fwup/core/legacy_firmware_catalog_file.h"
#include "fwup/core/remote_firmware_locator.h"
#include "fwup/core/version_checker.h"

#include <QCoreApplication>
#include <QObject>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <utility>
#include <vector>

// Readable failure output for texts and lists of texts.
inline void PrintTo(QString const& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// In-process stand-ins for everything the update state machine finds in the global registries.
namespace cvu::test {

using fwup::ComponentVersions;
using fwup::DetectorType;
using fwup::UpgradeableComponent;
using fwup::Version;

// The control pod software is the map's only entry, so a verdict or comparison in a test rests on
// that one component.
inline ComponentVersions control_pod(Version version)
{
    return {{UpgradeableComponent::CONTROL_POD_SOFTWARE, version}};
}

class FakeIdentity : public fwup::ISystemIdentity {
public:
    // Left out, the versions are an empty map: a detector that reports no control pod version.
    explicit FakeIdentity(QString serial, DetectorType type = DetectorType::PELLAM_MODEL_1,
                          ComponentVersions versions = {})
        : serial_(std::move(serial))
        , type_(type)
        , versions_(std::move(versions))
    {
    }

    ComponentVersions versions() const override { return versions_; }
    DetectorType detectorType() const override { return type_; }
    QString serialNumber() const override { return serial_; }
    // The serial number alone decides: S1 at 6.1.0 and S1 at 6.2.0 are the same system, though
    // operator== tells them apart.
    bool isSameSystem(ISystemIdentity const& other) const override
    {
        // The pointer form of the cast gives null for another implementation of the interface,
        // which then counts as a different system; the reference form would throw.
        auto const* fake = dynamic_cast<FakeIdentity const*>(&other);
        return fake && fake->serial_ == serial_;
    }
    std::optional<bool> componentsValid() const override { return valid; }
    // The copy takes the present value of valid with it; setting valid on the original later does
    // not reach the clone.
    std::unique_ptr<ISystemIdentity> clone() const override { return std::make_unique<FakeIdentity>(*this); }
    bool operator==(ISystemIdentity const& other) const override
    {
        // Leaves valid out, so identities that differ only in their validity compare equal.
        return isSameSystem(other) && other.versions() == versions_ && other.detectorType() == type_;
    }

    // Answer of componentsValid(), which may also be emptied to give no verdict. Set on an entry
    // of FakeIdentifier::detectors, it shows from the next identification on.
    std::optional<bool> valid = true;

private:
    QString serial_;
    DetectorType type_;
    ComponentVersions versions_;
};

class FakeLocator : public fwup::DetectorLocator {
public:
    // Hands out a copy of the list as it is now, so a test plugs and unplugs by editing locations
    // between two calls.
    QStringList getConnectedDetectors() override { return locations; }

    QStringList locations;
};

// Pumps events while it identifies, as an identifier talking to a detector does.
class FakeIdentifier : public fwup::DetectorIdentifier {
public:
    // The order matters: record the request, run events, run the callback, and only then look the
    // location up. A detector that a timer or the callback removes in the meantime is therefore
    // answered with null, although it was there when the call began.
    std::unique_ptr<fwup::ISystemIdentity> identifyDetector(QString const& location) override
    {
        asked << location;
        // A positive time lets timers that fall due within it fire inside this call; zero still
        // makes one pass, so events already queued are delivered here too.
        if (pumpMilliseconds > 0)
            QTest::qWait(pumpMilliseconds);
        else
            QCoreApplication::processEvents();
        // Runs in the middle of the caller's identification, so a test can change the detectors or
        // call back into the machine at that moment.
        if (whileIdentifying)
            whileIdentifying();
        // Searched after the callback, since an iterator taken earlier would dangle if the
        // callback erased its entry.
        auto const found = detectors.find(location);
        if (found == detectors.end())
            return nullptr;
        return found->second.clone();
    }

    // FakeIdentity has no default constructor, so operator[] does not compile here; add entries
    // with insert_or_assign or emplace.
    std::map<QString, FakeIdentity> detectors;
    // One entry per call, with repeats and unknown locations included, so its size counts the
    // identifications.
    QStringList asked;
    int pumpMilliseconds = 0;
    std::function<void()> whileIdentifying;
};

// Catalog files in tests are plain values, which is all the remote offer's class is.
using CatalogFile = fwup::LegacyFirmwareCatalogFile;

// Takes the type last so that it can have a default, and hands it to the constructor in second
// place.
inline CatalogFile catalog_file(QString path, ComponentVersions versions,
                                DetectorType type = DetectorType::PELLAM_MODEL_1)
{
    return {std::move(path), type, std::move(versions)};
}

// Lists the firmware of a detector's type, in insertion order.
class FakeCatalog : public fwup::FirmwareCatalog {
public:
    // Appends without looking for the path, so adding a file twice leaves two entries. A refusal
    // leaves the list as it was.
    bool addOrUpdateFirmware(fwup::IFirmwareCatalogFile const& file) override
    {
        if (refusesAdditions)
            return false;
        files.emplace_back(file.path(), file.detectorType(), file.versions());
        return true;
    }

    // Filters by detector type only; versions are not compared, so firmware older than the
    // detector's is listed too. The results are copies that the caller owns, and no match gives an
    // empty vector.
    std::vector<std::unique_ptr<fwup::IFirmwareCatalogFile>>
    firmwareForDetector(fwup::ISystemIdentity const& identity) override
    {
        std::vector<std::unique_ptr<fwup::IFirmwareCatalogFile>> result;
        for (auto const& file : files)
            if (file.detectorType() == identity.detectorType())
                result.push_back(std::make_unique<CatalogFile>(file));
        return result;
    }

    std::vector<CatalogFile> files;
    bool refusesAdditions = false;
};

class FakeParser : public fwup::FirmwareFileParser {
public:
    // The path is recorded but never opened: whatever it names, the result is a copy of yields,
    // and an empty yields gives an empty result.
    std::vector<std::unique_ptr<fwup::IFirmwareCatalogFile>> parseFile(QString const& path) override
    {
        parsedPaths << path;
        std::vector<std::unique_ptr<fwup::IFirmwareCatalogFile>> result;
        for (auto const& file : yields)
            result.push_back(std::make_unique<CatalogFile>(file));
        return result;
    }

    std::vector<CatalogFile> yields;
    QStringList parsedPaths;
};

// Versions are all it carries, enough to follow one firmware through an installation:
// FakeExtractor copies them from the catalog file and FakeUpdater keeps them in updateVersions.
class FakeUpdate : public fwup::ISystemUpdate {
public:
    explicit FakeUpdate(ComponentVersions versions)
        : versions_(std::move(versions))
    {
    }
    ComponentVersions versions() const override { return versions_; }

private:
    ComponentVersions versions_;
};

class FakeExtractor : public fwup::FirmwareImageExtractor {
public:
    explicit FakeExtractor(bool answers = true)
        : answers(answers)
    {
    }

    // The path is noted first, so failed extractions are recorded too. With throws set the
    // exception comes whatever answers says; otherwise answers chooses between an update and null.
    std::unique_ptr<fwup::ISystemUpdate> extractFirmware(fwup::IFirmwareCatalogFile const& file) override
    {
        extractedPaths << file.path();
        if (throws)
            throw std::runtime_error("container damaged");
        return answers ? std::make_unique<FakeUpdate>(file.versions()) : nullptr;
    }

    bool answers;
    bool throws = false;
    QStringList extractedPaths;
};

// The test emits its signals, always from outside startUpdate.
class FakeUpdater : public fwup::DetectorUpdater {
public:
    explicit FakeUpdater(bool capable = true)
        : capable(capable)
    {
    }

    // Counts refused calls as well, but serial, location and updateVersions change only on an
    // accepted one, so after a refusal they still describe the last accepted start.
    bool startUpdate(fwup::ISystemIdentity const& identity, QString const& location,
                     fwup::ISystemUpdate const& update) override
    {
        ++starts;
        if (!capable)
            return false;
        serial = identity.serialNumber();
        // The parameter hides the field of the same name, hence this->.
        this->location = location;
        updateVersions = update.versions();
        return true;
    }

    bool capable;
    int starts = 0;
    QString serial;
    QString location;
    ComponentVersions updateVersions;
};

// The test emits its signals; targetPath tells where the machine wants the file.
class FakeDownloader : public fwup::FirmwareDownloader {
public:
    // Only the detector version and the size vary between tests; the other two versions are fixed,
    // so expected values can spell them out.
    explicit FakeDownloader(Version detector, int size = 1000)
        : detector_(detector)
        , size_(size)
    {
    }

    Version detectorVersion() const override { return detector_; }
    Version gprVersion() const override { return {3, 0, 0}; }
    Version podVersion() const override { return {2, 0, 0}; }
    int downloadSize() const override { return size_; }
    void startDownloadImpl() override { ++starts; }

    int starts = 0;

private:
    Version detector_;
    int size_;
};

// Finishes its search from the event loop with whatever nextDownloader holds.
class FakeRemoteLocator : public fwup::RemoteFirmwareLocator {
public:
    explicit FakeRemoteLocator(bool searches = true)
        : searches(searches)
    {
    }

    // The zero timer fires once control is back in the event loop, so searchFinished does not
    // arrive inside this call. Having this object as context cancels the timer if the locator is
    // destroyed first. With searches off the call is counted, but no signal follows.
    bool startSearchForLatestVersion(fwup::ISystemIdentity const&) override
    {
        ++starts;
        if (searches)
            QTimer::singleShot(0, this, [this] { emit searchFinished(); });
        return searches;
    }

    // Gives the downloader away: a second call returns null unless the test has filled
    // nextDownloader again.
    std::unique_ptr<fwup::FirmwareDownloader> latestVersionDownloader() override
    {
        return std::move(nextDownloader);
    }

    bool searches;
    int starts = 0;
    std::unique_ptr<fwup::FirmwareDownloader> nextDownloader;
};

class FakeReadinessChecker : public fwup::DetectorUpgradeReadinessChecker {
public:
    FakeReadinessChecker(DetectorType type, ReadinessStatus answer)
        : type_(type)
        , answer_(answer)
    {
    }

    ReadinessStatus status(QString const& location) override
    {
        askedAt << location;
        return answer_;
    }
    // Accepts one type only, so askedAt also shows whether status() was called for a detector it
    // does not accept.
    bool accepts(DetectorType const& type) override { return type == type_; }

    QStringList askedAt;

private:
    DetectorType type_;
    ReadinessStatus answer_;
};

// Gives the same verdict for whatever identity it gets, so mixed verdicts can be tested without
// finding versions that lead to them.
class FixedDetectorVersionChecker : public fwup::DetectorVersionChecker {
public:
    explicit FixedDetectorVersionChecker(fwup::SupportResult answer)
        : answer_(answer)
    {
    }
    fwup::SupportResult checkSupport(fwup::ISystemIdentity const&) override { return answer_; }

private:
    fwup::SupportResult answer_;
};

// What stays in a registry is found by the next test of the same process. A registry that tests
// begin to fill has to be cleared here as well.
inline void clear_state_machine_registries()
{
    fwup::global_detector_locator_registry().clear();
    fwup::global_detector_identifier_registry().clear();
    fwup::global_detector_updater_registry().clear();
    fwup::global_firmware_file_parser_registry().clear();
    fwup::global_firmware_image_extractor_registry().clear();
    fwup::global_remote_firmware_locator_registry().clear();
    fwup::global_detector_upgrade_status_checker_registry().clear();
    fwup::global_detector_version_checker_registry().clear();
    fwup::global_firmware_version_checker_registry().clear();
}

// Only Fake is named by the caller; Interface follows from the registry. The returned pointer
// shares ownership with the registry and keeps the concrete type, so a test reaches fields that
// the interface lacks.
template <typename Fake, typename Interface, typename... Args>
QSharedPointer<Fake> register_fake(fwup::Registry<Interface>& registry, Args&&... args)
{
    auto fake = QSharedPointer<Fake>::create(std::forward<Args>(args)...);
    registry.append(fake);
    return fake;
}

// One locator, identifier, extractor, updater and parser in otherwise empty registries, while it lives.
struct RegisteredFakes {
    RegisteredFakes()
    {
        clear_state_machine_registries();
        locator = register_fake<FakeLocator>(fwup::global_detector_locator_registry());
        identifier = register_fake<FakeIdentifier>(fwup::global_detector_identifier_registry());
        extractor = register_fake<FakeExtractor>(fwup::global_firmware_image_extractor_registry());
        updater = register_fake<FakeUpdater>(fwup::global_detector_updater_registry());
        parser = register_fake<FakeParser>(fwup::global_firmware_file_parser_registry());
    }
    // Also removes what a test registered itself, such as version checkers.
    ~RegisteredFakes() { clear_state_machine_registries(); }

    QSharedPointer<FakeLocator> locator;
    QSharedPointer<FakeIdentifier> identifier;
    QSharedPointer<FakeExtractor> extractor;
    QSharedPointer<FakeUpdater> updater;
    QSharedPointer<FakeParser> parser;
};

// The machine's state signals in the order they arrive, one line each.
class StateSignalLog {
public:
    // Replacing the context object destroys the old one and its connections, so attaching again
    // does not log a signal twice. The lambdas hold this log's address, so it must not be moved
    // while attached.
    void attach(fwup::FirmwareUpdateStateMachine& machine)
    {
        context_ = std::make_unique<QObject>();
        events.clear();
        QObject::connect(&machine, &fwup::FirmwareUpdateStateMachine::stateStepOk, context_.get(),
                         [this](unsigned int left) { events << QStringLiteral("ok %1").arg(left); });
        QObject::connect(&machine, &fwup::FirmwareUpdateStateMachine::stateStepError, context_.get(),
                         [this](unsigned int left) { events << QStringLiteral("error %1").arg(left); });
        QObject::connect(&machine, &fwup::FirmwareUpdateStateMachine::stateEntered, context_.get(),
                         [this](unsigned int state, QString const& reason) {
                             // The reason goes in last: arg() would otherwise fill a marker such
                             // as %1 that the reason itself contains.
                             events << QStringLiteral("entered %1 '%2'").arg(state).arg(reason);
                         });
        QObject::connect(&machine, &fwup::FirmwareUpdateStateMachine::stateChanged, context_.get(),
                         [this](fwup::FirmwareUpdateStateMachine::State state) {
                             events << QStringLiteral("changed %1").arg(static_cast<unsigned int>(state));
                         });
    }

    // Empties the log as it returns it, so the next call holds only what came since.
    QStringList take() { return std::exchange(events, {}); }

    QStringList events;

private:
    // Receiver of the connections. Declared after events and so destroyed first, it cuts the
    // signals off before the list they write to is gone.
    std::unique_ptr<QObject> context_;
};

// The three signals of one change of state; a failure names its reason.
inline QStringList step(fwup::FirmwareUpdateStateMachine::State from,
                        fwup::FirmwareUpdateStateMachine::State to, QString const& failure = {})
{
    auto const left = static_cast<unsigned int>(from);
    auto const entered = static_cast<unsigned int>(to);
    // From state 2 to 3 this gives "ok 2", "entered 3 ''", "changed 3"; with the failure "gone" it
    // gives "error 2", "entered 3 'gone'", "changed 3". An empty reason counts as success.
    return {(failure.isEmpty() ? QStringLiteral("ok %1") : QStringLiteral("error %1")).arg(left),
            QStringLiteral("entered %1 '%2'").arg(entered).arg(failure),
            QStringLiteral("changed %1").arg(entered)};
}

} // namespace cvu::test
