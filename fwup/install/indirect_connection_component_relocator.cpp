/*
 * Reopens a location and waits for a product type to come back from it. relocate opens the link,
 * arms the pump to process it and starts the getter, whose answer or failure is posted as an
 * event. Because of that the link is released when the pump takes the event, not inside the
 * getter's callback. Each outcome stops everything before the handler is told.
 */
#include "fwup/install/indirect_connection_component_relocator.h"

#include <QDebug>

namespace fwup {

namespace {

constexpr char WHERE[] = "relocation";

} // namespace

IndirectConnectionComponentRelocator::IndirectConnectionComponentRelocator(unsigned maxAttempts,
                                                                           std::uint64_t firstTimeoutMs)
    : productTypeGetter_(link_.centre(), maxAttempts, firstTimeoutMs, RESEND_TIMEOUT_MS)
{
}

void IndirectConnectionComponentRelocator::relocate(QString const& location, QString const&,
                                                    FoundHandler const& onFound,
                                                    std::function<void()> const& onFailure)
{
    require_callbacks(HANDLER_FUNCTOR_CAN_NOT_BE_NULL, onFound, onFailure);
    if (run_.isBusy()) {
        qDebug() << "Attempt to Connect while busy connecting";
        tell(WHERE, onFailure);
        return;
    }
    // The link is opened before the run begins, so this way out has no run or pump to undo.
    if (!link_.open(location)) {
        qWarning() << "Failed to establish a connection to" << location;
        tell(WHERE, onFailure);
        return;
    }
    run_.begin(onFailure);
    pump_.clear();
    // onFailure is copied into the closure because the pump may call it long after relocate has
    // returned.
    auto const fail = [this, onFailure] {
        stop();
        tell(WHERE, onFailure);
    };
    pump_.arm([this] { link_.process(); },
              [this, location, onFound, fail](int event) {
                  if (event == PRODUCT_TYPE_RECEIVED) {
                      stop();
                      tell(WHERE, onFound, lastProductType_, location);
                  } else if (event == FAILED) {
                      qWarning() << "Nothing answered at" << location;
                      fail();
                  }
              },
              fail);
    productTypeGetter_.start(pump_.forThisRun([this](cvsw::vorlat::ProductTypeId const& productType) {
        // Events are plain integers, so the type waits in a member until the pump handles the
        // event.
        lastProductType_ = productType;
        pump_.post(PRODUCT_TYPE_RECEIVED);
    }),
                             pump_.poster(FAILED));
}

void IndirectConnectionComponentRelocator::cancel()
{
    // The pump is stopped before the getter is cancelled, so an event posted by the cancelling is
    // not handled. Neither handler is told of a cancel.
    stop();
    productTypeGetter_.cancel();
}

void IndirectConnectionComponentRelocator::stop()
{
    // A late outcome of a cancelled or finished relocation must reach nobody.
    pump_.stop();
    link_.release();
    run_.end();
}

} // namespace fwup
