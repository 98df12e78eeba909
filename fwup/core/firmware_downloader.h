#pragma once

#include "fwup/core/version.h"

#include <QObject>
#include <QString>

namespace fwup {

// Fetches one remotely offered firmware file into targetPath.
class FirmwareDownloader : public QObject {
    Q_OBJECT

public:
    explicit FirmwareDownloader(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    virtual Version detectorVersion() const = 0;
    virtual Version gprVersion() const = 0;
    virtual Version podVersion() const = 0;
    // The size shown to the user for the offer.
    virtual int downloadSize() const = 0;
    // Starts writing the file to targetPath and returns at once; finished() follows from the event loop.
    virtual void startDownloadImpl() = 0;

    // Set by the caller before startDownloadImpl().
    QString targetPath;

signals:
    void downloadProgress(int percent);
    // Once per started download; true only with the file complete at targetPath.
    void finished(bool success);
};

} // namespace fwup
