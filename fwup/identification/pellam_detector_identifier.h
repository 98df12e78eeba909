#pragma once

#include "fwup/contracts/detector_identifier.h"
#include "fwup/identification/rxa_component_identifier.h"
#include "fwup/identification/tamber_component_identifier.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace fwup {

// The Pellam family's rules for its control pod and its Tamber sub-system: one shared instance each.
RxaComponentIdentifier::ICustomisation const& pellam_rxa_customisation();
TamberComponentIdentifier::ICustomisation const& pellam_tamber_customisation();

// Identifies a Pellam detector on a USB HID location: the control pod over its own connection and, when
// the pod runs its application, the Tamber sub-system through the pod's tunnel; keeps the detector
// record file. The operator logged in on the way is logged out of every accepted location that could be
// opened when the main window closes.
class PellamDetectorIdentifier : public QObject, public DetectorIdentifier {
    Q_OBJECT

public:
    // Priority of its filter with the application's event dispatcher; the main window's own comes first.
    static constexpr int EVENT_FILTER_PRIORITY = 2;
    // Bounds of the nested waits; the conversations end well before them on their own time-outs.
    static constexpr int RXA_IDENTIFICATION_LIMIT_MS = 120000;
    // The Tamber module may take up to 45 s to finish its validity check.
    static constexpr int TAMBER_IDENTIFICATION_LIMIT_MS = 180000;
    static constexpr int LOGOUT_LIMIT_MS = 1000;

    // Without a path no record file is read or written.
    explicit PellamDetectorIdentifier(std::optional<QString const> recordFilePath, QObject* parent = nullptr);

    std::unique_ptr<ISystemIdentity> identifyDetector(QString const& location) override;
    // Returns when the logout finished, failed or timed out.
    void performLogout(QString location) const;
    // Never consumes an event.
    bool eventFilter(QObject* watched, QEvent* event) override;

    QStringList const& rememberedLocations() const { return rememberedLocations_; }
    std::optional<QString const> const& recordFilePath() const { return recordFilePath_; }

private:
    std::optional<RxaComponentIdentity> runRxa(RxaComponentIdentifier& rxa, QString const& location,
                                               std::function<void()> const& connected) const;
    std::optional<TamberComponentIdentity> runTamber(TamberComponentIdentifier& tamber,
                                                     QString const& location) const;
    void record(QString const& serialNumber, QString const& userVerificationCode, QString const& name) const;

    std::optional<QString const> recordFilePath_;
    QStringList rememberedLocations_;
    std::uint16_t const supportedProductIds_[2] = {0x1111, 0x1110};
};

} // namespace fwup
