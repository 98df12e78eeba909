/*
 * Looks for one detector by its serial number until it is found or the retries run out, then asks
 * at that location for the product type. relocate arms the pump and schedules a SEARCH; from there
 * outcomes are posted as events, and handle goes from SEARCH over LOCATED to
 * PRODUCT_TYPE_RECEIVED, or to FAILED. SystemLocationFinder does a single search and keeps no
 * state of its own. A running relocation goes through stop before the caller's handler is called,
 * which leaves the object free for another one.
 */
#include "fwup/install/direct_connection_component_relocator.h"

#include "fwup/contracts/detector_identifier.h"
#include "fwup/contracts/detector_locator.h"
#include "fwup/conversation/vorlat_command_exchange_base.h"
#include "fwup/core/global_registries.h"
#include "fwup/identification/detector_record_file.h"
#include "fwup/identification/hid_port_path.h"
#include "fwup/install/installation_identity.h"

#include <QDebug>
#include <QStringList>

#include <vector>

namespace fwup {

namespace {

constexpr char WHERE[] = "relocation";

} // namespace

void SystemLocationFinder::findLocation(QString const& systemSerial,
                                        std::function<void(QString const&)> const& onLocated,
                                        std::function<void()> const& onNotFound,
                                        ExpectedSystem const& expected, QString* refusal) const
{
    require_callbacks(HANDLER_FUNCTOR_CAN_NOT_BE_NULL, onLocated, onNotFound);
    QStringList locations;
    // Copies: an identification waits for events, during which a registry may change.
    for (auto const& locator : QList(global_detector_locator_registry()))
        locations += locator->getConnectedDetectors();
    // Two locators of one kind list one detector twice; it is still one location.
    locations.removeDuplicates();
    auto const identifiers = QList(global_detector_identifier_registry());
    struct Found {
        QString location;
        RecordWrites records;
    };
    std::vector<Found> found;
    for (auto const& location : locations) {
        if (!expected.port.isEmpty()) {
            auto const port = hid_port_path(location);
            // Only a known, different port rules a detector out; one whose port cannot be told is
            // still asked.
            if (!port.isEmpty() && port != expected.port) {
                qWarning().noquote() << QStringLiteral(
                                            "The detector at %1 is plugged into the USB port \"%2\", "
                                            "not \"%3\" where the installation began: it is not asked")
                                            .arg(location, port, expected.port);
                continue;
            }
        }
        for (auto const& identifier : identifiers) {
            // Holds back the record writes of this identification; they travel with the candidate
            // and are run only if it turns out to be the single match.
            RecordFileHold hold;
            auto const identity = identifier->identifyDetector(location);
            auto records = hold.take();
            if (!identity || identity->serialNumber() != systemSerial)
                continue;
            auto const mismatch =
                expected.identity ? installation_identity_mismatch(*expected.identity, *identity) : QString();
            if (mismatch.isEmpty()) {
                found.push_back({location, std::move(records)});
                // Stops at the first identifier that matches: a second match at this location
                // would add another entry and make one detector look like two.
                break;
            }
            // Never written to: the search goes on for the system the installation began on.
            qWarning().noquote() << "The detector at" << location << "reports the serial number"
                                 << systemSerial << "but is not the one being updated:" << mismatch;
            if (refusal)
                *refusal = mismatch;
        }
    }
    // One match is taken; none or several end in onNotFound. With two, the held records of neither
    // are written.
    if (found.size() == 1) {
        for (auto const& record : found.front().records)
            record();
        onLocated(found.front().location);
        return;
    }
    if (found.size() > 1) {
        QStringList where;
        for (auto const& each : found)
            where.append(each.location);
        qWarning() << "The requested system answers at several locations:" << where;
    }
    qWarning() << "Can't locate the requested system";
    onNotFound();
}

// productTypeGetter_ takes the centre of link_, so link_ has to stay declared before it in the
// class.
DirectConnectionComponentRelocator::DirectConnectionComponentRelocator(unsigned retries,
                                                                       std::uint64_t intervalMs)
    : retries_(retries)
    , intervalMs_(timer_interval_ms(intervalMs))
    , productTypeGetter_(link_.centre(), PRODUCT_TYPE_ATTEMPTS, PRODUCT_TYPE_FIRST_TIMEOUT_MS,
                         PRODUCT_TYPE_RESEND_TIMEOUT_MS)
{
}

void DirectConnectionComponentRelocator::relocate(QString const&, QString const& systemSerial,
                                                  FoundHandler const& onFound,
                                                  std::function<void()> const& onFailure)
{
    require_callbacks(HANDLER_FUNCTOR_CAN_NOT_BE_NULL, onFound, onFailure);
    if (!run_.begin(onFailure, "Attempt to Connect while busy connecting"))
        return;
    pump_.clear();
    // Left over from an earlier relocation, the count would cut the retries short and the refusal
    // would be logged for the wrong run.
    searchCount_ = 0;
    refusal_.clear();
    // Owns a copy of onFailure, since it runs after relocate has returned. Stopping first lets the
    // handler begin a new relocation that is not ended right after.
    auto const fail = [this, onFailure] {
        stop();
        tell(WHERE, onFailure);
    };
    // Until LOCATED opens the link no connection is held, and the step does nothing.
    pump_.arm([this] { link_.process(); },
              [this, systemSerial, onFound, fail](int event) { handle(event, systemSerial, onFound, fail); },
              fail);
    pump_.postLater(intervalMs_, SEARCH);
}

void DirectConnectionComponentRelocator::handle(int event, QString const& systemSerial,
                                                FoundHandler const& onFound,
                                                std::function<void()> const& fail)
{
    switch (event) {
    case SEARCH: {
        // The identifiers wait for events: the relocation may be cancelled or its owner gone meanwhile, so
        // the search works on copies.
        auto const serial = systemSerial;
        auto const expected = expectedSystem_ ? expectedSystem_->clone() : nullptr;
        auto const port = expectedPort_;
        QString refusal;
        // The not-found handler may refer to the locals because findLocation calls one of the two
        // before it returns.
        SystemLocationFinder().findLocation(serial, pump_.forThisRun([this](QString const& location) {
            locatedLocation_ = location;
            pump_.post(LOCATED);
        }),
                                            pump_.forThisRun([this, &refusal, &serial] {
                                                // A search that meets no such detector keeps the
                                                // earlier reason, so the final warning can still
                                                // name it.
                                                if (!refusal.isEmpty())
                                                    refusal_ = refusal;
                                                // With 3 retries the counts 1, 2 and 3 schedule
                                                // another search and 4 gives up, so four searches
                                                // run in all; with 0 retries there is one.
                                                if (++searchCount_ <= retries_) {
                                                    pump_.postLater(intervalMs_, SEARCH);
                                                    return;
                                                }
                                                warnExceededRetries(serial);
                                                pump_.post(FAILED);
                                            }),
                                            {expected.get(), port}, &refusal);
        break;
    }
    case LOCATED:
        // A location that was found but cannot be opened ends the relocation at once, without a
        // further search.
        if (!link_.open(locatedLocation_)) {
            qWarning() << "Failed to establish a connection at" << locatedLocation_;
            fail();
            return;
        }
        // The getter's requests and replies pass through the link's centre, moved by link_.process
        // in the pump's step, so the link has to be open by now.
        productTypeGetter_.start(pump_.forThisRun([this](cvsw::vorlat::ProductTypeId const& productType) {
            lastProductType_ = productType;
            pump_.post(PRODUCT_TYPE_RECEIVED);
        }),
                                 pump_.forThisRun([this] {
                                     qWarning() << "The detector found at" << locatedLocation_
                                                << "did not tell its product type";
                                     pump_.post(FAILED);
                                 }));
        break;
    case PRODUCT_TYPE_RECEIVED:
        stop();
        tell(WHERE, onFound, lastProductType_, locatedLocation_);
        break;
    case FAILED:
        fail();
        break;
    default:
        break;
    }
}

void DirectConnectionComponentRelocator::warnExceededRetries(QString const& systemSerial) const
{
    // The most specific reason wins: a refused detector, then the expected port, then the bare
    // message.
    if (!refusal_.isEmpty())
        qWarning().noquote() << "Exceeded retries: the only detector with the serial number" << systemSerial
                             << "was not the one being updated:" << refusal_;
    else if (!expectedPort_.isEmpty())
        qWarning().noquote() << QStringLiteral(
                                    "Exceeded retries: the detector being updated did not come back "
                                    "on the USB port \"%1\" it is plugged into")
                                    .arg(expectedPort_);
    else
        qWarning() << "Exceeded retries";
}

void DirectConnectionComponentRelocator::cancel()
{
    stop();
    productTypeGetter_.cancel();
}

// Shared by cancel, failure and success. It can run before a link was opened, as release does
// nothing without a connection; ending the run is what lets relocate begin again.
void DirectConnectionComponentRelocator::stop()
{
    // A late outcome of a cancelled or finished relocation must reach nobody.
    pump_.stop();
    link_.release();
    run_.end();
}

} // namespace fwup
