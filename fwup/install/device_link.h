#pragma once

#include "cvsw/vorlat/control_centre.h"
#include "fwup/connection/vorlat_connection.h"
#include "fwup/worker/worker_run.h"

#include <QDebug>
#include <QString>

#include <memory>

namespace fwup {

// A worker's own link to a unit: the control centre its conversations sit on, and the connection to the
// unit's current location with that centre subscribed, held for one step at a time.
class DeviceLink {
public:
    DeviceLink()
        : centre_(std::make_shared<cvsw::vorlat::ControlCentre>())
    {
    }
    ~DeviceLink() { release(); }
    DeviceLink(DeviceLink const&) = delete;
    DeviceLink& operator=(DeviceLink const&) = delete;

    std::shared_ptr<cvsw::vorlat::ControlCentre> const& centre() const { return centre_; }

    // Opens the location in place of the one held; false when it cannot be opened.
    bool open(QString const& location)
    {
        release();
        connection_ = VorlatConnection::establishConnection(location);
        if (!connection_)
            return false;
        connection_->addControlCentre(centre_);
        return true;
    }
    // The same for a step of `run`, which notes why it fails when the location cannot be opened.
    bool open(QString const& location, WorkerRun& run)
    {
        if (open(location))
            return true;
        qDebug() << "Failed to establish connection to" << location;
        run.noteFailure(QStringLiteral("no connection to %1").arg(location));
        return false;
    }
    void release()
    {
        if (!connection_)
            return;
        connection_->removeControlCentre(centre_);
        connection_.reset();
    }
    bool isHeld() const { return connection_ != nullptr; }
    // The unit behind the connection held has left the bus since it was opened.
    bool isLost() const { return connection_ && !connection_->isOpen(); }
    // Sends what the centre queued and hands the unit's replies to it.
    void process()
    {
        // A reply handler may release the link; the connection lives until its pass is over.
        if (auto const connection = connection_)
            connection->process();
    }

private:
    std::shared_ptr<cvsw::vorlat::ControlCentre> centre_;
    std::shared_ptr<VorlatConnection> connection_;
};

} // namespace fwup
